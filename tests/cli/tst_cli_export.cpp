// examora-cli export: the files the export dialog writes, from the command line.

#include "CliRun.h"
#include "Data/Model/Testing.h"
#include "Data/Printing/TestHtml.h"
#include "TestFiles.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace TestHtml;
using TestFiles::ReadAll;
using TestFiles::WriteAll;

namespace {

// Runs the tool with this process's environment unchanged.
TRun RunCli(const QStringList &AArguments)
{
    return RunCliIn(QProcessEnvironment::systemEnvironment(), AArguments);
}

// The UTF-8 byte order mark that every exported file is expected to begin with.
const QByteArray Bom("\xEF\xBB\xBF");

// The exact bytes expected on disk: the BOM followed by the UTF-8 of the HTML the library builds.
// The CLI's files are compared with GetTestHtml and GetAnswersTableHtml byte for byte.
QByteArray FileBytes(const QString &AHtml)
{
    return Bom + AHtml.toUtf8();
}

// Each pixel's colour depends on its place, so the PNG is not a single colour. qRgb keeps only the
// low 8 bits of each channel, so x = 40 gives 280, stored as 24.
QImage Gradient(int AWidth, int AHeight)
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x)
            image.setPixel(x, y, qRgb(x * 7, y * 11, (x + y) % 256));
    return image;
}

// ACount questions "Вопрос k" with four answers, the first and the third right, Multi; every
// third question has a picture.
void SaveTest(const QString &AFileName, int ACount, bool AShuffle)
{
    TTest test;
    // "<", ">" and "«»" in the title make HTML escaping part of every header comparison.
    test.SetTitle(u"Дроби <7 «А»>"_s);
    test.SetShuffle(AShuffle);
    for (int i = 0; i < ACount; ++i) {
        auto question = std::make_unique<TQuestion>();
        question->SetQuestion(u"Вопрос %1: 1/2 < 2/3 & …"_s.arg(i + 1));
        question->SetAnswersType(TAnswersType::Multi);
        for (int a = 0; a < 4; ++a)
            question->Answers().Add(std::make_unique<TAnswer>(u"ответ %1"_s.arg(a + 1), a % 2 == 0));
        // Questions 1, 4, 7, … get a picture 30 + i pixels wide: only question 1 of the
        // three-question test, and seven of the twenty.
        if (i % 3 == 0)
            question->SetImage(Gradient(30 + i, 20));
        test.Add(std::move(question));
    }
    QVERIFY(test.SaveToFile(AFileName));
}

// The test as the tool reads it.
std::unique_ptr<TTest> Loaded(const QString &AFileName)
{
    // The load result is not returned; the expected HTML is built from whatever this object holds
    // afterwards.
    auto test = std::make_unique<TTest>();
    test->LoadFromFile(AFileName);
    return test;
}

QStringList Files(const QString &AFolder)
{
    // Hidden entries and subfolders are listed too, sorted by name, so a stray folder or hidden
    // temporary file shows up in the comparisons.
    return QDir(AFolder).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot,
                                   QDir::Name);
}

} // namespace

// FDir holds the two input tests made once in initTestCase. Each case writes its outputs into a
// QTemporaryDir of its own, so a folder listing holds only that run's files.
class TestCliExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void helpListsExport();
    void defaultsOfTheDialog();
    void options_data();
    void options();
    void pathWithoutExtension();
    void seedMakesTheOrderReproducible();
    void usageErrors_data();
    void usageErrors();
    void badInputOrOutput_data();
    void badInputOrOutput();

private:
    QTemporaryDir FDir;
    QString FTest;     // three questions, shuffle flag off
    QString FShuffled; // twenty questions, shuffle flag on
};

void TestCliExport::initTestCase()
{
    // EXAMORA_CLI is the tool's path given at build time; a missing binary stops the whole class
    // here.
    QVERIFY(QFileInfo(QStringLiteral(EXAMORA_CLI)).isExecutable());
    QVERIFY(FDir.isValid());
    FTest = FDir.filePath(u"Дроби.qzt"_s);
    FShuffled = FDir.filePath(u"Двадцать.qzt"_s);
    SaveTest(FTest, 3, false);
    SaveTest(FShuffled, 20, true);
}

void TestCliExport::helpListsExport()
{
    // Help goes to stdout with exit code 0 and lists the export usage line and the --header
    // option.
    const TRun run = RunCli({u"--help"_s});
    QCOMPARE(run.ExitCode, 0);
    const QString help = QString::fromUtf8(run.Out);
    QVERIFY(help.contains(u"examora-cli export ВХОД.qzt ВЫХОД.html"_s));
    QVERIFY(help.contains(u"--header=ТЕКСТ"_s));
}

// Order as is (the flag is off), the table in "… (ответы).html", the title as the header.
void TestCliExport::defaultsOfTheDialog()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(u"Дроби.html"_s);
    const TRun run = RunCli({u"export"_s, FTest, output});
    QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
    // A successful export prints nothing on either stream.
    QVERIFY(run.Out.isEmpty() && run.Err.isEmpty());

    // The answers file takes the output's base name plus " (ответы)" and keeps its extension.
    // Exactly two entries means the picture is not written as a side file.
    QCOMPARE(Files(dir.path()), (QStringList{u"Дроби (ответы).html"_s, u"Дроби.html"_s}));
    const auto test = Loaded(FTest);
    const QString header = u"Дроби <7 «А»>"_s;
    // With no --header the test's title is the header; the last GetTestHtml argument false matches
    // the default of a separate table file.
    QCOMPARE(ReadAll(output), FileBytes(GetTestHtml(*test, header, false, false)));
    QCOMPARE(ReadAll(dir.filePath(u"Дроби (ответы).html"_s)),
             FileBytes(GetAnswersTableHtml(*test, header, true)));
    // The picture is embedded in the HTML as a base64 PNG data URI.
    QVERIFY(ReadAll(output).contains("<img src=\"data:image/png;base64,"));
}

// header is the header expected in both files; inlineTable is the last GetTestHtml argument;
// answersFile tells whether the " (ответы)" file must exist.
void TestCliExport::options_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("inlineTable");
    QTest::addColumn<bool>("answersFile");

    const QString title = u"Дроби <7 «А»>"_s;
    QTest::newRow("table inline") << QStringList{u"--table"_s, u"inline"_s} << title << true << false;
    QTest::newRow("table none") << QStringList{u"--table"_s, u"none"_s} << title << false << false;
    QTest::newRow("table=file") << QStringList{u"--table=file"_s} << title << false << true;
    QTest::newRow("header") << QStringList{u"--header"_s, u"7 «Б»\nвариант"_s} << u"7 «Б»\nвариант"_s << false
                            << true;
    // An empty --header value gives an empty header, not the title.
    QTest::newRow("empty header") << QStringList{u"--header"_s, QString()} << QString() << false << true;
    // The "=" form lets a value begin with '-'; usageErrors shows that "--header -5" as two
    // arguments is refused.
    QTest::newRow("header=-text") << QStringList{u"--header=-5 баллов"_s, u"--table=inline"_s}
                                  << u"-5 баллов"_s << true << false;
    // With --order-as-is a --seed is accepted but has no effect; the output is the test in its
    // saved order.
    QTest::newRow("order as is, seed ignored")
        << QStringList{u"--order-as-is"_s, u"--seed"_s, u"3"_s} << title << false << true;
}

void TestCliExport::options()
{
    QFETCH(QStringList, options);
    QFETCH(QString, header);
    QFETCH(bool, inlineTable);
    QFETCH(bool, answersFile);

    QTemporaryDir dir;
    const QString output = dir.filePath(u"out.html"_s);
    // Here the options come before the two paths.
    const TRun run = RunCli(QStringList{u"export"_s} + options + QStringList{FTest, output});
    QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));

    const auto test = Loaded(FTest);
    QCOMPARE(ReadAll(output), FileBytes(GetTestHtml(*test, header, false, inlineTable)));
    if (answersFile) {
        QCOMPARE(ReadAll(dir.filePath(u"out (ответы).html"_s)),
                 FileBytes(GetAnswersTableHtml(*test, header, true)));
        QCOMPARE(Files(dir.path()).size(), 2);
    } else {
        QCOMPARE(Files(dir.path()), QStringList{u"out.html"_s});
    }
}

void TestCliExport::pathWithoutExtension()
{
    QTemporaryDir dir;
    // No extension: the answers file is the base name plus " (ответы)" with nothing after it,
    // still HTML with the BOM.
    const TRun run = RunCli({u"export"_s, FTest, dir.filePath(u"вывод"_s)});
    QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
    QCOMPARE(Files(dir.path()), (QStringList{u"вывод"_s, u"вывод (ответы)"_s}));
    QVERIFY(ReadAll(dir.filePath(u"вывод (ответы)"_s)).startsWith(Bom + "<html>"));
}

// Uses the twenty-question test, whose shuffle flag is on, so the order is shuffled unless
// --order-as-is is given.
void TestCliExport::seedMakesTheOrderReproducible()
{
    QTemporaryDir dir;
    // Both files of a run, in one array.
    const auto exported = [&](const QStringList &AOptions) {
        const QString output = dir.filePath(u"out.html"_s);
        const TRun run = RunCli(QStringList{u"export"_s, FShuffled, output} + AOptions);
        // Every call writes out.html and its answers file again. A failed run returns an empty
        // array, which never equals a good result.
        const QByteArray bytes = ReadAll(output) + ReadAll(dir.filePath(u"out (ответы).html"_s));
        return run.ExitCode == 0 ? bytes : QByteArray();
    };
    const QByteArray five = exported({u"--seed"_s, u"5"_s});
    QVERIFY(!five.isEmpty());
    // "--seed=5" and "--seed 5" must give identical files.
    QCOMPARE(exported({u"--seed=5"_s}), five);
    QCOMPARE(exported({u"--shuffle"_s, u"--seed"_s, u"5"_s}), five); // the flag is on
    QVERIFY(exported({u"--seed"_s, u"6"_s}) != five);
    // 4294967295, the largest accepted seed, must work and give another order.
    QVERIFY(exported({u"--seed"_s, u"4294967295"_s}) != five);

    const auto test = Loaded(FShuffled);
    // The header passed is the title, as the CLI uses by default.
    const QString asIs = GetTestHtml(*test, test->Title(), false, false);
    // With seed 5 the question file must differ from the saved order, showing that the file's flag
    // alone turns shuffling on; --order-as-is must then give that order exactly.
    QVERIFY(!five.startsWith(FileBytes(asIs)));
    QVERIFY(exported({u"--order-as-is"_s}).startsWith(FileBytes(asIs)));
}

void TestCliExport::usageErrors_data()
{
    // Arguments ending in ".html" are placed in the run's folder by usageErrors(); all others are
    // passed as written.
    QTest::addColumn<QStringList>("arguments"); // after "export IN"
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown option") << QStringList{u"o.html"_s, u"--zoom"_s} << u"«--zoom»"_s;
    QTest::newRow("option of another command") << QStringList{u"o.html"_s, u"--csv"_s} << u"«--csv»"_s;
    QTest::newRow("as is and shuffled")
        << QStringList{u"--order-as-is"_s, u"o.html"_s, u"--shuffle"_s} << u"несовместимы"_s;
    QTest::newRow("flag with a value") << QStringList{u"o.html"_s, u"--shuffle=yes"_s} << u"без значения"_s;
    QTest::newRow("seed not a number") << QStringList{u"o.html"_s, u"--seed"_s, u"abc"_s} << u"«abc»"_s;
    QTest::newRow("seed too big") << QStringList{u"o.html"_s, u"--seed"_s, u"4294967296"_s}
                                  << u"от 0 до 4294967295"_s;
    QTest::newRow("seed negative") << QStringList{u"o.html"_s, u"--seed=-1"_s} << u"«-1»"_s;
    // An empty value is quoted as «», so the message names the option with empty quotes.
    QTest::newRow("seed empty") << QStringList{u"o.html"_s, u"--seed="_s} << u"--seed «»"_s;
    QTest::newRow("seed twice") << QStringList{u"--seed"_s, u"1"_s, u"o.html"_s, u"--seed=2"_s}
                                << u"дважды"_s;
    QTest::newRow("bad table") << QStringList{u"o.html"_s, u"--table"_s, u"both"_s} << u"«both»"_s;
    QTest::newRow("table without value") << QStringList{u"o.html"_s, u"--table"_s} << u"нет значения"_s;
    // An option where a value should be counts as a missing value, and the message names --table.
    QTest::newRow("option where the value goes")
        << QStringList{u"--table"_s, u"--shuffle"_s, u"o.html"_s} << u"«--table»"_s;
    QTest::newRow("header beginning with '-'")
        << QStringList{u"o.html"_s, u"--header"_s, u"-5"_s} << u"--header=ЗНАЧЕНИЕ"_s;
    QTest::newRow("no output") << QStringList() << u"не хватает имени файла"_s;
    // The second positional file name is the one reported as extra.
    QTest::newRow("extra argument") << QStringList{u"o.html"_s, u"p.html"_s} << u"p.html»"_s;
}

// Refused before anything is read or written.
void TestCliExport::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QStringList absolute;
    // Only file names are made absolute, so any file the tool creates lands in dir, where the
    // final emptiness check sees it.
    for (const QString &argument : arguments)
        absolute << (argument.endsWith(u".html"_s) ? dir.filePath(argument) : argument);

    const TRun run = RunCli(QStringList{u"export"_s, FTest} + absolute);
    // Every usage error ends with 2, empty stdout, the reason and a pointer to --help.
    QCOMPARE(run.ExitCode, 2);
    QVERIFY(run.Out.isEmpty());
    QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
    QVERIFY(run.Err.contains(u"--help"_s));
    QVERIFY(Files(dir.path()).isEmpty());
}

void TestCliExport::badInputOrOutput_data()
{
    QTest::addColumn<QString>("input");   // in the run's folder; empty: the good test
    QTest::addColumn<QString>("output");  // in the run's folder
    QTest::addColumn<QString>("prepare"); // "", "broken input", "answers folder", "output folder"
    QTest::addColumn<QString>("named");   // the file the message names, in the run's folder
    QTest::addColumn<QString>("message");

    QTest::newRow("missing input") << u"нет.qzt"_s << u"o.html"_s << QString() << u"нет.qzt"_s
                                   << u"не найден"_s;
    QTest::newRow("input not a test")
        << u"сломан.qzt"_s << u"o.html"_s << u"broken input"_s << u"сломан.qzt"_s << u"JSON"_s;
    QTest::newRow("missing folder") << QString() << u"нет папки/o.html"_s << QString()
                                    << u"нет папки/o.html"_s << u"не существует"_s;
    QTest::newRow("output is a folder")
        << QString() << u"o.html"_s << u"output folder"_s << u"o.html"_s << u"это папка"_s;
    QTest::newRow("answers file is a folder")
        << QString() << u"o.html"_s << u"answers folder"_s << u"o (ответы).html"_s << u"это папка"_s;
}

// Nothing created or changed: a questions file that was there keeps its content.
void TestCliExport::badInputOrOutput()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, prepare);
    QFETCH(QString, named);
    QFETCH(QString, message);

    QTemporaryDir dir;
    // A BOM followed by cut-off JSON; the message must name the file and mention JSON.
    if (prepare == u"broken input"_s)
        QVERIFY(WriteAll(dir.filePath(input), Bom + "{\"test\":"));
    if (prepare == u"output folder"_s)
        QVERIFY(QDir().mkdir(dir.filePath(output)));
    // An existing o.html holding "previous" sits next to a folder named like the answers file. The
    // export must fail before it touches o.html.
    if (prepare == u"answers folder"_s) {
        QVERIFY(WriteAll(dir.filePath(output), "previous"));
        QVERIFY(QDir().mkdir(dir.filePath(u"o (ответы).html"_s)));
    }
    // The folder listing before the run; after a failure it must be the same, with nothing created
    // or removed.
    const QStringList before = Files(dir.path());

    const TRun run =
        RunCli({u"export"_s, input.isEmpty() ? FTest : dir.filePath(input), dir.filePath(output)});
    QCOMPARE(run.ExitCode, 1);
    QVERIFY(run.Out.isEmpty());
    // The path named in «» is the one passed on the command line, built with dir.filePath.
    QVERIFY2(run.Err.contains(u"«%1»"_s.arg(dir.filePath(named))) && run.Err.contains(message),
             qPrintable(run.Err));
    QCOMPARE(Files(dir.path()), before);
    if (prepare == u"answers folder"_s)
        QCOMPARE(ReadAll(dir.filePath(output)), QByteArray("previous"));
}

QTEST_GUILESS_MAIN(TestCliExport)
#include "tst_cli_export.moc"
