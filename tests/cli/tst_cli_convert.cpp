// examora-cli convert between tests and question banks: what arrives, what is reported, and the
// exit codes scripts rely on.

#include "CliRun.h"
#include "Data/BankCheck.h"
#include "Data/Model/Testing.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using TestFiles::ReadAll;
using TestFiles::WriteAll;

namespace {

TRun RunCli(const QStringList &AArguments)
{
    return RunCliIn(QProcessEnvironment::systemEnvironment(), AArguments);
}

QString Fixture(const QString &AName)
{
    return qEnvironmentVariable("EXAMORA_FIXTURES") + u'/' + AName;
}

using BankCheck::Lines;

} // namespace

class TestCliConvert : public QObject
{
    Q_OBJECT

private slots:
    void giftToTest();
    void fixtures_data();
    void fixtures();
    void testStaysAsItIs();
    void formats_data();
    void formats();
    void outcomes_data();
    void outcomes();

private:
    QTemporaryDir FDir;
};

void TestCliConvert::giftToTest()
{
    const QString output = FDir.filePath(u"bank.qzt"_s);
    const TRun run = RunCli({u"convert"_s, Fixture(u"banks/bank.gift"_s), output});
    QCOMPARE(run.ExitCode, 5);
    QVERIFY(run.Out.isEmpty());
    QVERIFY2(
        run.Err.startsWith(u"Импортировано вопросов: 5. Пропущено: 1\nстрока 20: эссе не переносится\n"_s),
        qPrintable(run.Err));

    TTest test;
    QVERIFY(test.LoadFromFile(output));
    QCOMPARE(Lines(test),
             QStringList({
                 u"S|Столица Франции?|+Париж|-Лион|-Марсель"_s,
                 u"M|Какие из чисел простые?|+2|+3|-4"_s,
                 u"S|Земля круглая.|+Верно|-Неверно"_s,
                 u"S|Формула воды {H2O}: верно ли = и ~?|+Да, 1 = 1|-Нет # нет|-Путь C:\\Windows"_s,
                 u"S|Что больше: 2 < 3?\nВторая строка|+три|-два"_s,
             }));
}

void TestCliConvert::fixtures_data()
{
    QTest::addColumn<QString>("bank");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("questions");

    QTest::newRow("moodle xml with a picture")
        << u"bank.xml"_s << 5
        << u"Импортировано вопросов: 3. Пропущено: 1\nстрока 31: вопрос типа «shortanswer» не переносится\n"
           u"Категории не перенесены: 1\nОтзывы к ответам не перенесены: 1\n"_s
        << QStringList{u"S|Какого цвета угол картинки?|+Синий|-Красный"_s,
                       u"M|Какие животные — млекопитающие?|+Кит|+Кот|-Окунь"_s,
                       u"S|Лёд тяжелее воды.|-Верно|+Неверно"_s};
    QTest::newRow("aiken") << u"bank.txt"_s << 0 << u"Импортировано вопросов: 2. Пропущено: 0\n"_s
                           << QStringList{u"S|Сколько будет 2 + 2?|-3|+4|-5"_s,
                                          u"S|Какой океан самый большой?|-Атлантический|+Тихий"_s};
}

void TestCliConvert::fixtures()
{
    QFETCH(QString, bank);
    QFETCH(int, exitCode);
    QFETCH(QString, summary);
    QFETCH(QStringList, questions);
    const QString output = FDir.filePath(bank + u".qzt"_s);
    const TRun run = RunCli({u"convert"_s, Fixture(u"banks/"_s + bank), output});
    QCOMPARE(run.ExitCode, exitCode);
    QCOMPARE(run.Err, summary);
    TTest test;
    QVERIFY(test.LoadFromFile(output));
    QCOMPARE(Lines(test), questions);
    QCOMPARE(test[0]->ImageSize(), bank.endsWith(u".xml"_s) ? QSize(8, 6) : QSize());
}

void TestCliConvert::testStaysAsItIs()
{
    const QString output = FDir.filePath(u"same.qzt"_s);
    const TRun run = RunCli({u"convert"_s, Fixture(u"any_producer.qzt"_s), output});
    QCOMPARE(run.ExitCode, 0);
    QVERIFY(run.Out.isEmpty());
    QCOMPARE(run.Err, QString());
    const TRun again = RunCli({u"convert"_s, output, FDir.filePath(u"again.qzt"_s)});
    QCOMPARE(again.ExitCode, 0);
    QCOMPARE(ReadAll(FDir.filePath(u"again.qzt"_s)), ReadAll(output));
}

void TestCliConvert::formats_data()
{
    QTest::addColumn<QString>("middle"); // the bank's file name
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("gift") << u"b.gift"_s << QStringList() << 0;
    QTest::newRow("moodle xml") << u"b.xml"_s << QStringList() << 0;
    QTest::newRow("gift in .txt") << u"b.txt"_s << QStringList{u"--to"_s, u"gift"_s} << 0;
    QTest::newRow("moodle xml, other name") << u"b.bank"_s << QStringList{u"--to=moodle-xml"_s} << 0;
    QTest::newRow("aiken leaves the several-answer question out")
        << u"b.txt"_s << QStringList{u"--to"_s, u"aiken"_s} << 5;
}

// A test written as a bank and read back is the same test; the input's format is found from
// its content.
void TestCliConvert::formats()
{
    QFETCH(QString, middle);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);

    TTest test;
    const auto add = [&test](TAnswersType AType, const QString &AText, QList<bool> ARights) {
        auto question = std::make_unique<TQuestion>();
        question->SetQuestion(AText);
        question->SetAnswersType(AType);
        for (int i = 0; i < ARights.size(); ++i)
            question->Answers().Add(std::make_unique<TAnswer>(u"ответ %1"_s.arg(i + 1), ARights[i]));
        test.Add(std::move(question));
    };
    add(TAnswersType::Single, u"Первый: {a} = ~b"_s, {false, true, false});
    add(TAnswersType::Multi, u"Второй"_s, {true, false, true});
    const QString source = FDir.filePath(u"source.qzt"_s);
    QVERIFY(test.SaveToFile(source));
    TTest saved;
    QVERIFY(saved.LoadFromFile(source));

    const QString bank = FDir.filePath(middle);
    TRun run = RunCli(QStringList{u"convert"_s, source, bank} + options);
    QCOMPARE(run.ExitCode, exitCode);
    QVERIFY(QFile::exists(bank));

    const QString back = FDir.filePath(u"back.qzt"_s);
    run = RunCli({u"convert"_s, bank, back});
    QCOMPARE(run.ExitCode, 0);
    QVERIFY2(run.Err.startsWith(u"Импортировано вопросов: "_s), qPrintable(run.Err));
    TTest result;
    QVERIFY(result.LoadFromFile(back));
    if (exitCode == 0)
        QCOMPARE(Lines(result), Lines(saved));
    else
        QCOMPARE(Lines(result), Lines(saved).mid(0, 1));
}

void TestCliConvert::outcomes_data()
{
    QTest::addColumn<QString>("input"); // a file made in the folder with the content below
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing bank") << u""_s << QByteArray() << QStringList() << u"o.qzt"_s << 1
                                  << u"не найден"_s;
    QTest::newRow("no questions") << u"a.gift"_s << "// nothing\n"_ba << QStringList() << u"o.qzt"_s << 1
                                  << u"в файле нет вопросов (GIFT)"_s;
    QTest::newRow("broken xml") << u"a.xml"_s << "<quiz><question>"_ba << QStringList() << u"o.qzt"_s << 1
                                << u"ошибка в записи XML"_s;
    QTest::newRow("words in .txt") << u"a.txt"_s << "just words"_ba << QStringList() << u"o.qzt"_s << 1
                                   << u"Это не файл теста Examora."_s;
    QTest::newRow("output format unknown")
        << u"a.gift"_s << "Q {=a ~b}"_ba << QStringList() << u"o.txt"_s << 2 << u"укажите --to"_s;
    QTest::newRow("test into any other name") << u"a.gift"_s << "Q {=a ~b}"_ba << QStringList() << u"o.bak"_s
                                              << 0 << u"Импортировано вопросов: 1"_s;
    QTest::newRow("format name unknown") << u"a.gift"_s << "Q {=a ~b}"_ba << QStringList{u"--from=word"_s}
                                         << u"o.qzt"_s << 2 << u"gift, aiken, moodle-xml, qzt"_s;
    QTest::newRow("gift read as aiken")
        << u"a.gift"_s << "Q {=a ~b}"_ba << QStringList{u"--from"_s, u"aiken"_s} << u"o.qzt"_s << 5
        << u"нет строки «ANSWER:»"_s;
}

void TestCliConvert::outcomes()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, options);
    QFETCH(QString, output);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString inputPath = dir.filePath(input.isEmpty() ? u"missing.gift"_s : input);
    if (!input.isEmpty())
        QVERIFY(WriteAll(inputPath, content));
    const QString outputPath = dir.filePath(output);
    const TRun run = RunCli(QStringList{u"convert"_s, inputPath, outputPath} + options);
    QCOMPARE(run.ExitCode, exitCode);
    QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
    QCOMPARE(QFile::exists(outputPath), exitCode == 5 || exitCode == 0);
}

QTEST_MAIN(TestCliConvert)
#include "tst_cli_convert.moc"
