/*
 * Drives the built examora-cli binary as a child process and checks its exit code, standard output
 * and standard error for each command: help and version, qr, info, convert, results, and the
 * refusal of paths that are not readable files. Each case writes its input into a temporary folder
 * or takes a fixture from the folder named by EXAMORA_FIXTURES. It then runs the tool through
 * RunCli, which fixes the time zone so that printed local times are stable. The expectations pin
 * the tool's conventions: exit 0 on success, 1 when a file cannot be read, converted or written,
 * and 2 for a wrong command line, with every message on standard error.
 */
#include "CliRun.h"
#include "Data/Cloud/AccessQrCode.h"
#include "Data/Model/Testing.h"
#include "TestFiles.h"
#include "TestImages.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace {

using TestFiles::ReadAll;
using TestFiles::WriteAll;

// Runs the real binary in Moscow time (UTC+3 all year) so local times are fixed.
TRun RunCli(const QStringList &AArguments)
{
    // Starts from the full system environment so the binary still finds what it needs, and changes
    // only the zone. With TZ at UTC+3, a stamp such as 2024-03-06T09:00:00Z is expected to print
    // as 12:00:00 06.03.2024.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TZ"_s, u"Europe/Moscow"_s);
    return RunCliIn(environment, AArguments);
}

QString Fixture(const QString &AName)
{
    // If EXAMORA_FIXTURES is unset, the path becomes "/" followed by the name. initTestCase
    // catches that through its check that results_database.json exists.
    return qEnvironmentVariable("EXAMORA_FIXTURES") + u'/' + AName;
}

// Builds a solid RGB32 picture of the given size and returns its PNG bytes in base64, the form
// held by the "image" member of a test document. info_data expects a 640 by 480 picture to be
// reported as "рисунок: 640x480".
QByteArray PngBase64(int AWidth, int AHeight)
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data().toBase64();
}

// UTF-8 byte-order mark. The expected CSV output and converted test files start with it, and info
// is fed input both with and without it.
const QByteArray Bom("\xEF\xBB\xBF");

// Both results fixtures hold the same three attempts, newest first: Сидоров, Петров, Иванова.
const QByteArray ResultsJson =
    R"({"results":[)"
    R"({"surname":"Сидоров","name":"Олег","group":"7А","started":"2024-03-06T09:00:00.000Z",)"
    R"("ended":"2024-03-06T09:41:05.000Z","mark":4,"tid":"-Ntest","rid":"-NvA3","switched":true,)"
    R"("aborted":false,"device":"Galaxy Tab","deviceid":"dev-3"},)"
    R"({"surname":"Петров","name":"Пётр","group":"7Б","started":"2024-03-05T07:50:00.000Z",)"
    R"("ended":"2024-03-05T08:00:00.000Z","mark":-1,"tid":"-Ntest","rid":"-NvA2","switched":false,)"
    R"("aborted":true,"device":"iPhone; \"SE\"","deviceid":"dev-2"},)"
    R"({"surname":"Иванова","name":"Анна\nМария","group":"7Б","started":"2024-03-05T07:05:00.000Z",)"
    R"("ended":"2024-03-05T07:25:30.400Z","mark":9,"tid":"-Ntest","rid":"-NvA1","switched":false,)"
    R"("aborted":false,"device":"Redmi Note 12","deviceid":"dev-1"}]})";

// Expected CSV for the three attempts: semicolon-separated, CRLF row ends, times shifted to UTC+3,
// and durations from started to ended with the fraction dropped (07:05:00 to 07:25:30.400 gives
// 0:20:30). A mark of -1 prints "прервано", and Прервано is "да" when either switched or aborted
// is true. Cells with a semicolon, quote or newline are quoted with inner quotes doubled, so
// iPhone; "SE" becomes "iPhone; ""SE""", and the embedded newline stays a bare LF.
const QByteArray ResultsCsv =
    Bom +
    "Фамилия;Имя;Группа;Начало;Окончание;Длительность;Оценка;Прервано;Устройство;ID устройства\r\n"
    "Сидоров;Олег;7А;12:00:00 06.03.2024;12:41:05 06.03.2024;0:41:05;4;да;Galaxy Tab;dev-3\r\n"
    "Петров;Пётр;7Б;10:50:00 05.03.2024;11:00:00 05.03.2024;0:10:00;прервано;да;\"iPhone; \"\"SE\"\"\";dev-2\r\n"
    "Иванова;\"Анна\nМария\";7Б;10:05:00 05.03.2024;10:25:30 05.03.2024;0:20:30;9;нет;Redmi Note 12;dev-1\r\n";

} // namespace

// Each private slot is one Qt Test case. A slot named X_data fills the rows that QFETCH reads in
// X, and X runs once per row.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void help();
    void version();
    void qrCode_data();
    void qrCode();
    void usageErrors_data();
    void usageErrors();
    void info_data();
    void info();
    void infoOfMissingOrBrokenFile_data();
    void infoOfMissingOrBrokenFile();
    void convertWritesTheDefinedBytes();
    void convertOfBadInputLeavesOutputAlone_data();
    void convertOfBadInputLeavesOutputAlone();
    void convertReportsFailedSave();
    void results_data();
    void results();
    void resultsTable();
    void resultsOfEmptyList();
    void csvCellsNeverRunAsFormulas();
    void resultsOfMissingOrBrokenFile_data();
    void resultsOfMissingOrBrokenFile();
    void whatIsNoFileToRead_data();
    void whatIsNoFileToRead();

private:
    // Scratch folder shared by the whole run. Cases reuse fixed file names in it, so any case that
    // needs a clean slate deletes its file first.
    QTemporaryDir FDir;
};

void TestCli::initTestCase()
{
    // Stops the run early when the binary, the fixtures or the scratch folder is unavailable,
    // instead of letting every case fail with a confusing output mismatch.
    QVERIFY(QFileInfo(QStringLiteral(EXAMORA_CLI)).isExecutable());
    QVERIFY(QFileInfo::exists(Fixture(u"results_database.json"_s)));
    QVERIFY(FDir.isValid());
}

void TestCli::help()
{
    // Both the global --help and a command's own -h must print the usage text to stdout and exit
    // 0, with nothing on stderr.
    for (const QStringList &arguments : {QStringList{u"--help"_s}, QStringList{u"results"_s, u"-h"_s}}) {
        const TRun run = RunCli(arguments);
        QCOMPARE(run.ExitCode, 0);
        QVERIFY(QString::fromUtf8(run.Out).startsWith(u"Использование:"_s));
        QVERIFY(run.Err.isEmpty());
    }
}

void TestCli::version()
{
    // The version comes from the same EXAMORA_PROJECT_VERSION definition the tool is built with,
    // so the comparison covers the whole line, trailing newline included.
    const QString expected = u"examora-cli %1\n"_s.arg(QStringLiteral(EXAMORA_PROJECT_VERSION));
    TRun run = RunCli({u"--version"_s});
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(QString::fromUtf8(run.Out), expected);
#ifdef EXAMORA_EDITOR
    // The editor answers without a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without DISPLAY and QT_QPA_PLATFORM the editor has no GUI platform to use, so it must answer
    // --version without opening any window.
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"QT_QPA_PLATFORM"_s);
    QProcess editor;
    editor.setProcessEnvironment(environment);
    editor.start(QStringLiteral(EXAMORA_EDITOR), {u"--version"_s});
    QVERIFY(editor.waitForFinished(60000));
    QCOMPARE(editor.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(editor.readAllStandardOutput()),
             u"examora %1\n"_s.arg(QStringLiteral(EXAMORA_PROJECT_VERSION)));
#endif
}

void TestCli::qrCode_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // The second and third rows save a test with an empty or unusable identifier. The last row
    // points the output into a folder that does not exist. Each failing row gives a fragment its
    // stderr must contain.
    QTest::newRow("uploaded test") << u"-NexAmPle00000000001"_s << true << 0 << QString();
    QTest::newRow("never uploaded") << QString() << true << 1 << u"нет идентификатора"_s;
    QTest::newRow("identifier that is no key") << u"a/../b?x"_s << true << 1 << u"не годится"_s;
    QTest::newRow("folder missing") << u"-NexAmPle00000000001"_s << false << 1 << u"не существует"_s;
}

void TestCli::qrCode()
{
    QFETCH(QString, id);
    QFETCH(bool, writable);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    TTest test;
    test.SetID(id);
    const QString input = FDir.filePath(u"qr.qzt"_s);
    QVERIFY(test.SaveToFile(input));
    const QString output = FDir.filePath(writable ? u"qr.png"_s : u"нет/qr.png"_s);
    // Removed before the run because failing rows check that no file was created. A qr.png left by
    // the successful row would otherwise be found.
    QFile::remove(output);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The expected picture encodes exactly this prefix followed by the test identifier.
    environment.insert(u"EXAMORA_LINK_PREFIX"_s, u"https://school.example/t/"_s);
    const TRun run = RunCliIn(environment, {u"qr"_s, input, output});
    QCOMPARE(run.ExitCode, exitCode);
    if (exitCode != 0) {
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
        QVERIFY(!QFile::exists(output));
        return;
    }
    // The very picture the dialogs save for the link.
    QCOMPARE(QImage(output).convertToFormat(QImage::Format_RGB32),
             AccessQrCode::QrImage(u"https://school.example/t/"_s + id));
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // The fragments show how the tool points at the culprit. An offending argument is quoted in
    // «». --json given to info counts as unknown because it belongs to results. --json and --csv
    // together are refused as incompatible.
    QTest::newRow("nothing") << QStringList() << u"не указана команда"_s;
    QTest::newRow("unknown command") << QStringList{u"show"_s, u"a.qzt"_s} << u"«show»"_s;
    QTest::newRow("info without file") << QStringList{u"info"_s} << u"не хватает имени файла"_s;
    QTest::newRow("info with two files") << QStringList{u"info"_s, u"a.qzt"_s, u"b.qzt"_s} << u"«b.qzt»"_s;
    QTest::newRow("convert with one file") << QStringList{u"convert"_s, u"a.qzt"_s} << u"не хватает"_s;
    QTest::newRow("unknown option") << QStringList{u"results"_s, u"r.json"_s, u"--xml"_s} << u"«--xml»"_s;
    QTest::newRow("option of another command")
        << QStringList{u"info"_s, u"--json"_s, u"a.qzt"_s} << u"«--json»"_s;
    QTest::newRow("two formats") << QStringList{u"results"_s, u"--json"_s, u"r.json"_s, u"--csv"_s}
                                 << u"несовместимы"_s;
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const TRun run = RunCli(arguments);
    // Usage errors exit with 2 and print nothing on stdout. stderr must both name the problem and
    // point to --help.
    QCOMPARE(run.ExitCode, 2);
    QVERIFY(run.Out.isEmpty());
    QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
    QVERIFY(run.Err.contains(u"--help"_s));
}

void TestCli::info_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("expected");

    // Builds 32 answers, of which indexes 1, 29, 30 and 31 are right. The expected line labels
    // them б, ю, я and then №32, so this row pins where the letter labels end and the numeric
    // fallback begins.
    QByteArray answers;
    for (int i = 0; i < 32; ++i)
        answers += (i ? "," : "") + QByteArray(R"({"answer":"x","right":)") +
                   (i == 1 || i >= 29 ? "true}" : "false}");
    // Starts with the byte-order mark and holds a 640 by 480 picture. The upload stamp
    // 11:07:09.250Z prints as 14:07:09 in UTC+3 with milliseconds dropped. The third question,
    // which has only "qst", is listed as single-answer with no answers and no picture.
    QTest::newRow("uploaded")
        << Bom +
               R"({"title":"Дроби","id":"-NkQ","uploaded":"2024-03-05T11:07:09.250Z","shuffle":true,"test":[)"
               R"({"qst":"1","type":0,"answers":[{"answer":"a","right":false},{"answer":"b","right":true}],)"
               R"("image":")" +
               PngBase64(640, 480) +
               R"("},)"
               R"({"qst":"2","type":1,"answers":[)" +
               answers +
               R"(]},)"
               R"({"qst":"3"}]})"
        << u"Название: Дроби\n"
           u"Идентификатор: -NkQ\n"
           u"Загружен: 14:07:09 05.03.2024\n"
           u"Перемешивать вопросы и ответы: да\n"
           u"Вопросов: 3\n"
           u"1. Один ответ; ответов: 2; верные: б; рисунок: 640x480\n"
           u"2. Мультивыбор; ответов: 32; верные: б, ю, я, №32; рисунок: нет\n"
           u"3. Один ответ; ответов: 0; верные: нет; рисунок: нет\n"_s;
    // An empty title and an empty identifier still print their labels with nothing after them. For
    // this upload stamp the tool reports that the test was never uploaded, and the missing shuffle
    // member reads as "нет".
    QTest::newRow("never uploaded")
        << QByteArray(R"({"title":"","id":"","uploaded":"1899-12-30T00:00:00.000Z","test":[]})")
        << u"Название: \n"
           u"Идентификатор: \n"
           u"Загружен: тест не загружался на сервер\n"
           u"Перемешивать вопросы и ответы: нет\n"
           u"Вопросов: 0\n"_s;
}

void TestCli::info()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, expected);
    // A Cyrillic name with spaces checks that the path reaches the tool intact.
    const QString fileName = FDir.filePath(u"Тест для info.qzt"_s);
    QVERIFY(WriteAll(fileName, document));

    const TRun run = RunCli({u"info"_s, fileName});
    QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
    QCOMPARE(QString::fromUtf8(run.Out), expected);
    QVERIFY(run.Err.isEmpty());
}

void TestCli::infoOfMissingOrBrokenFile_data()
{
    QTest::addColumn<QByteArray>("document"); // null: no file at all
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QByteArray() << u"не найден"_s;
    QTest::newRow("not JSON") << QByteArray("{\"title\":") << u"JSON"_s;
    QTest::newRow("question not an object")
        << QByteArray(R"({"test":["вопрос"]})") << u"не является объектом"_s;
}

void TestCli::infoOfMissingOrBrokenFile()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, message);
    const QString fileName = FDir.filePath(u"сломан.qzt"_s);
    // Every row shares this name, so the file is removed first. Otherwise the "missing" row could
    // find a file left by an earlier row.
    QFile::remove(fileName);
    if (!document.isNull())
        QVERIFY(WriteAll(fileName, document));

    const TRun run = RunCli({u"info"_s, fileName});
    QCOMPARE(run.ExitCode, 1);
    QVERIFY(run.Out.isEmpty());
    // The error must name the file as well as the cause.
    QVERIFY2(run.Err.contains(fileName) && run.Err.contains(message), qPrintable(run.Err));
}

void TestCli::convertWritesTheDefinedBytes()
{
    // Members in another order, whitespace, unknown keys, lower-case escapes, an offset
    // time stamp, no byte-order mark: everything the document holds comes back in its
    // one defined form.
    const QByteArray expected =
        Bom +
        R"({"title":"\u0422\u0435\u0441\u0442 \u2116 1","id":"-Nk\u00E9",)"
        R"("uploaded":"2024-03-05T11:07:09.250Z","needUpdate":false,"shuffle":true,"maxqsts":10,"test":[)"
        R"({"qst":"\u0414\u0440\u043E\u0431\u044C 1\/2?\r\n\u0414\u0430","type":1,"image":"","answers":[)"
        R"({"answer":"\u0434\u0430","right":true},{"answer":"\u043D\u0435\u0442","right":false}]},)"
        R"({"qst":"\u041F\u0443\u0441\u0442\u043E\u0439","type":0,"image":"","answers":[]}]})";

    const QString output = FDir.filePath(u"Вывод/converted.qzt"_s);
    // The output goes into a freshly made subfolder with a Cyrillic name, so path handling on the
    // writing side is covered too.
    QVERIFY(QDir().mkpath(QFileInfo(output).path()));
    TRun run = RunCli({u"convert"_s, Fixture(u"any_producer.qzt"_s), output});
    QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
    QVERIFY(run.Out.isEmpty() && run.Err.isEmpty());
    QCOMPARE(ReadAll(output), expected);

    // The defined form is a fixed point, also when converting a file onto itself.
    run = RunCli({u"convert"_s, output, output});
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(ReadAll(output), expected);
}

void TestCli::convertOfBadInputLeavesOutputAlone_data()
{
    QTest::addColumn<QByteArray>("document"); // null: no input file
    QTest::addColumn<bool>("outputExists");

    // Five broken inputs, each tried with and without an existing output, give ten rows. In the
    // last one the picture is base64 text that the tool must refuse as not being an image.
    const QList<std::pair<const char *, QByteArray>> inputs{
        {"missing input", QByteArray()},
        {"not JSON", QByteArray("\xEF\xBB\xBF{\"title\":\"a\",}")},
        {"top level array", QByteArray("[]")},
        {"question is a string", QByteArray(R"({"title":"a","test":[{"qst":"1"},"2"]})")},
        {"picture is no image", QByteArray(R"({"test":[{"qst":"1","image":"aGVsbG8gd29ybGQ="}]})")},
    };
    for (const auto &[name, document] : inputs) {
        QTest::addRow("%s, no output yet", name) << document << false;
        QTest::addRow("%s, output exists", name) << document << true;
    }
}

void TestCli::convertOfBadInputLeavesOutputAlone()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, outputExists);
    // A fresh folder per row, so the file count at the end sees only what this row created.
    QTemporaryDir dir;
    const QString input = dir.filePath(u"вход.qzt"_s);
    const QString output = dir.filePath(u"выход.qzt"_s);
    if (!document.isNull())
        QVERIFY(WriteAll(input, document));
    const QByteArray previous("previous content");
    if (outputExists)
        QVERIFY(WriteAll(output, previous));

    const TRun run = RunCli({u"convert"_s, input, output});
    QCOMPARE(run.ExitCode, 1);
    QVERIFY2(run.Err.contains(input), qPrintable(run.Err));
    if (outputExists)
        QCOMPARE(ReadAll(output), previous);
    else
        QVERIFY(!QFile::exists(output));
    // Counts every file, hidden ones included, so a leftover temporary file from an abandoned save
    // would show. For example, "not JSON, output exists" must leave exactly 2 files and "missing
    // input, no output yet" exactly 0.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
             (document.isNull() ? 0 : 1) + outputExists);
}

void TestCli::convertReportsFailedSave()
{
    const QString output = FDir.filePath(u"нет такой папки/out.qzt"_s);
    const TRun run = RunCli({u"convert"_s, Fixture(u"any_producer.qzt"_s), output});
    QCOMPARE(run.ExitCode, 1);
    // The message must name both the target file and its missing parent folder, in this exact
    // wording.
    QVERIFY2(run.Err.contains(u"не удалось записать файл «%1»: папка «%2» не существует"_s.arg(
                 output, FDir.filePath(u"нет такой папки"_s))),
             qPrintable(run.Err));
    QVERIFY(!QFile::exists(output));
}

void TestCli::results_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("expected");

    // Each format has one expectation that both fixtures must match byte for byte. Two fixtures by
    // two formats give four rows.
    for (const QString &fixture : {u"results_database.json"_s, u"results_document.json"_s}) {
        QTest::addRow("%s --json", qPrintable(fixture)) << fixture << u"--json"_s << ResultsJson;
        QTest::addRow("%s --csv", qPrintable(fixture)) << fixture << u"--csv"_s << ResultsCsv;
    }
}

void TestCli::results()
{
    QFETCH(QString, fixture);
    QFETCH(QString, option);
    QFETCH(QByteArray, expected);

    // Options may come before or after the file name.
    for (const QStringList &arguments : {QStringList{u"results"_s, Fixture(fixture), option},
                                         QStringList{u"results"_s, option, Fixture(fixture)}}) {
        const TRun run = RunCli(arguments);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        QCOMPARE(run.Out, expected);
        QVERIFY(run.Err.isEmpty());
    }
}

void TestCli::resultsTable()
{
    const TRun run = RunCli({u"results"_s, Fixture(u"results_database.json"_s)});
    QCOMPARE(run.ExitCode, 0);
    // Empty parts are skipped, so the four lines are the header plus one per attempt. Иванова's
    // name, which contains a newline, must appear joined by a space so the table keeps one line
    // per attempt.
    const QStringList lines = QString::fromUtf8(run.Out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith(u"Фамилия"_s));
    QVERIFY(lines[1].startsWith(u"Сидоров"_s));
    QVERIFY(lines[2].startsWith(u"Петров"_s) && lines[2].contains(u"прервано"_s));
    QVERIFY(lines[3].startsWith(u"Иванова"_s) && lines[3].contains(u"Анна Мария"_s));
    // Columns line up: every row has its start time where the header has "Начало".
    const qsizetype column = lines[0].indexOf(u"Начало"_s);
    // 19 is the length of "hh:mm:ss dd.MM.yyyy". Each row must hold its whole start time at the
    // column offset where the header has Начало.
    QCOMPARE(lines[1].mid(column, 19), u"12:00:00 06.03.2024"_s);
    QCOMPARE(lines[3].mid(column, 19), u"10:05:00 05.03.2024"_s);
}

void TestCli::resultsOfEmptyList()
{
    const QString fileName = FDir.filePath(u"пусто.json"_s);
    // An empty object counts as a results file with no attempts, not as an error.
    QVERIFY(WriteAll(fileName, "{}"));
    TRun run = RunCli({u"results"_s, fileName, u"--json"_s});
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Out, QByteArray(R"({"results":[]})"));
    run = RunCli({u"results"_s, fileName, u"--csv"_s});
    // CSV for no attempts is the byte-order mark plus the header line, up to and including its
    // first CRLF.
    QCOMPARE(run.Out, ResultsCsv.left(ResultsCsv.indexOf("\r\n") + 2));
    run = RunCli({u"results"_s, fileName});
    QCOMPARE(run.ExitCode, 0);
    // The table form prints a single sentence instead of a bare header.
    QCOMPARE(QString::fromUtf8(run.Out), u"Результатов нет\n"_s);
}

void TestCli::csvCellsNeverRunAsFormulas()
{
    const QString fileName = FDir.filePath(u"formulas.json"_s);
    // An object keyed by attempt, holding only some members, with text cells that begin with =, +,
    // @ and -.
    QVERIFY(WriteAll(fileName, "{\"k\":{\"surname\":\"=HYPERLINK(\\\"http://x\\\")\",\"name\":\"+1\","
                               "\"group\":\"@g\",\"device\":\"-2\",\"deviceid\":\"=1\",\"started\":\"2024-03-05T10:00:00Z\","
                               "\"mark\":5}}"));
    const TRun run = RunCli({u"results"_s, fileName, u"--csv"_s});
    QCOMPARE(run.ExitCode, 0);
    const QList<QByteArray> lines = run.Out.split('\n');
    QVERIFY(lines.size() >= 2);
    // Each such cell must gain a leading apostrophe. The surname still needs quoting for its inner
    // quotes, so the apostrophe goes inside the quotes.
    QVERIFY2(lines[1].startsWith("\"'=HYPERLINK(\"\"http://x\"\")\";'+1;'@g;"), lines[1].constData());
    // trimmed drops the CR at the end of the row before the device and device ID cells are
    // checked.
    QVERIFY2(lines[1].trimmed().endsWith(";'-2;'=1"), lines[1].constData());
    // The numeric mark 5 is written bare, so only text cells get the prefix.
    QVERIFY(lines[1].contains(";5;"));
}

void TestCli::resultsOfMissingOrBrokenFile_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QByteArray() << u"не найден"_s;
    QTest::newRow("not JSON") << QByteArray("\xEF\xBB\xBF<results/>") << u"JSON"_s;
    // A start time that is not an ISO stamp fails the whole file, and the message names the
    // member.
    QTest::newRow("bad start time") << QByteArray(R"({"k":{"started":"сегодня"}})") << u"started"_s;
    // A bare null is refused with a message that mentions JSON, like text that does not parse.
    QTest::newRow("null answer") << QByteArray("null") << u"JSON"_s;
}

void TestCli::resultsOfMissingOrBrokenFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString fileName = FDir.filePath(u"результаты.json"_s);
    QFile::remove(fileName);
    if (!content.isNull())
        QVERIFY(WriteAll(fileName, content));

    const TRun run = RunCli({u"results"_s, fileName, u"--csv"_s});
    QCOMPARE(run.ExitCode, 1);
    QVERIFY(run.Out.isEmpty());
    QVERIFY2(run.Err.contains(fileName) && run.Err.contains(message), qPrintable(run.Err));
}

void TestCli::whatIsNoFileToRead_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("make"); // "folder", "pipe", "zeros", "empty" or "picture"
    QTest::addColumn<qint64>("size");  // of the zeros, which take no room on the disk
    QTest::addColumn<QString>("message");

    // MiB is 1 << 20, that is 1048576 bytes.
    constexpr qint64 MiB = qint64(1) << 20;
    // Every command gets a folder, a pipe, 200 MiB of zeros and a file one byte over its cap. info
    // and convert also get an empty file and a PNG. That makes 6 rows each for info and convert, 4
    // for results, 16 in all.
    for (const QString &command : {u"info"_s, u"convert"_s, u"results"_s}) {
        const bool results = command == u"results"_s;
        const QByteArray name = command.toUtf8();
        QTest::addRow("%s folder", name.constData())
            << command << u"folder"_s << 0ll << u"— это папка, а не обычный файл"_s;
        QTest::addRow("%s named pipe", name.constData())
            << command << u"pipe"_s << 0ll << u"— это именованный канал, а не обычный файл"_s;
        // 200 MiB is under both caps, so the tool reads the zeros and refuses them for their
        // content.
        QTest::addRow("%s zeros", name.constData())
            << command << u"zeros"_s << 200 * MiB
            << (results ? u"не является файлом результатов"_s : u"Это не файл теста Examora."_s);
        if (!results) {
            QTest::addRow("%s empty", name.constData()) << command << u"empty"_s << 0ll << u"Файл пуст."_s;
            QTest::addRow("%s picture", name.constData())
                << command << u"picture"_s << 0ll << u"Это не файл теста Examora."_s;
        }
        // The cap is 256 MiB for a results file and 1024 MiB for a test file. Sizes of 268435457
        // and 1073741825 bytes must therefore be refused by size, and sparse files keep that
        // cheap.
        QTest::addRow("%s over the cap", name.constData())
            << command << u"zeros"_s << (results ? 256 * MiB : 1024 * MiB) + 1
            << (results ? u"а файл результатов может занимать не больше"_s
                        : u"а файл теста может занимать не больше"_s);
    }
}

// Refused at once, saying what the path is; a pipe must not make the run wait for a writer.
void TestCli::whatIsNoFileToRead()
{
    QFETCH(QString, command);
    QFETCH(QString, make);
    QFETCH(qint64, size);
    QFETCH(QString, message);

    // Each row gets its own folder, since a folder or pipe left at the input path would block
    // creating the next row's file there.
    QTemporaryDir dir;
    const QString input = dir.filePath(u"вход"_s);
    const QString output = dir.filePath(u"выход.qzt"_s);
    if (make == u"folder"_s) {
        QVERIFY(QDir().mkdir(input));
    } else if (make == u"pipe"_s) {
        QVERIFY(TestFiles::MakePipe(input));
    } else if (make == u"empty"_s) {
        QVERIFY(TestFiles::WriteAll(input, QByteArray()));
    } else if (make == u"picture"_s) {
        QVERIFY(TestFiles::WriteAll(input, TestImages::Encode(TestImages::Filled(2, 2, Qt::red), "png")));
    } else {
        QVERIFY(TestFiles::MakeSparse(input, size));
    }

    QStringList arguments{command, input};
    // Only convert takes an output path. The output must never appear, because reading fails
    // first.
    if (command == u"convert"_s)
        arguments << output;
    const TRun run = RunCli(arguments);
    QCOMPARE(run.ExitCode, 1);
    QVERIFY(run.Out.isEmpty());
    QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
    QCOMPARE(run.Err.count(input), 1); // the path is said once
    QVERIFY(!QFile::exists(output));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
