// examora-cli pdf: what the print dialog prints, as an A4 PDF, with no display; and numbered
// variants for paper tests.

#include "CliRun.h"
#include "Data/Model/Testing.h"
#include "PdfTools.h"
#include "TestFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What a user runs with no display at all: stderr holds only our own messages.
TRun RunCli(const QStringList &AArguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"QT_QPA_PLATFORM"_s);
    environment.remove(u"EXAMORA_LIBRARY_MESSAGES"_s);
    // In the sanitizer build: Chromium inside the tool deletes some of its own objects through a
    // smaller type, a report that cannot be suppressed by frame.
    const QString asan = environment.value(u"ASAN_OPTIONS"_s);
    environment.insert(u"ASAN_OPTIONS"_s,
                       (asan.isEmpty() ? asan : asan + u':') + u"new_delete_type_mismatch=0"_s);
    return RunCliIn(environment, AArguments);
}

// ACount questions "Вопрос k" with three answers, the second right.
void SaveTest(const QString &AFileName, int ACount)
{
    TTest test;
    test.SetTitle(u"Контрольная"_s);
    for (int i = 0; i < ACount; ++i) {
        auto question = std::make_unique<TQuestion>();
        question->SetQuestion(u"Вопрос %1"_s.arg(i + 1));
        for (int a = 0; a < 3; ++a)
            question->Answers().Add(
                std::make_unique<TAnswer>(u"ответ %1-%2"_s.arg(i + 1).arg(a + 1), a == 1));
        test.Add(std::move(question));
    }
    QVERIFY(test.SaveToFile(AFileName));
}

// "Вопрос k" in the order a page shows them.
QStringList QuestionOrder(const QString &APage)
{
    QStringList order;
    QRegularExpressionMatchIterator it = QRegularExpression(u"\\d+\\. (Вопрос \\d+)"_s).globalMatch(APage);
    while (it.hasNext())
        order << it.next().captured(1);
    return order;
}

const QString TableHeading = u"Ответ(ы)"_s;

} // namespace

class TestCliPdf : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void printsTheTest_data();
    void printsTheTest();
    void variants();
    void wrongUsage_data();
    void wrongUsage();
    void failuresWriteNothing();

private:
    QTemporaryDir FDir;
    QString FTest;
};

void TestCliPdf::initTestCase()
{
    if (!PdfTools::Available())
        QSKIP("poppler-utils are not installed");
    FTest = FDir.filePath(u"тест.qzt"_s);
    SaveTest(FTest, 6);
}

void TestCliPdf::printsTheTest_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("table");

    QTest::newRow("defaults") << QStringList() << u"Контрольная"_s << true;
    QTest::newRow("no table") << QStringList{u"--table"_s, u"none"_s} << u"Контрольная"_s << false;
    QTest::newRow("own header") << QStringList{u"--header=Итоговая"_s} << u"Итоговая"_s << true;
    QTest::newRow("shuffled") << QStringList{u"--shuffle"_s, u"--seed"_s, u"3"_s} << u"Контрольная"_s << true;
}

void TestCliPdf::printsTheTest()
{
    QFETCH(QStringList, options);
    QFETCH(QString, header);
    QFETCH(bool, table);

    const QString pdf = FDir.filePath(u"печать.pdf"_s);
    const TRun run = RunCli(QStringList{u"pdf"_s, FTest, pdf} + options);
    QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
    QVERIFY2(run.Err.isEmpty(), qPrintable(run.Err));

    QVERIFY(PdfTools::Run(u"pdfinfo"_s, {pdf}).contains(u"(A4)"_s));
    // The serif the page asks for ("Times New Roman") comes as Liberation Serif, embedded.
    const QString fonts = PdfTools::Run(u"pdffonts"_s, {pdf});
    QVERIFY2(fonts.contains(u"LiberationSerif"_s), qPrintable(fonts));
    QVERIFY2(!fonts.contains(u" no "_s), qPrintable(fonts));

    const QStringList pages = PdfTools::PageTexts(pdf);
    QVERIFY(!pages.isEmpty());
    QVERIFY2(pages.first().trimmed().startsWith(header), qPrintable(pages.first()));
    QCOMPARE(QuestionOrder(pages.first()).size(), 6);
    // The table starts a page of its own, after the questions.
    QCOMPARE(pages.first().contains(TableHeading), false);
    QCOMPARE(pages.size() > 1 && pages.last().contains(TableHeading), table);
}

void TestCliPdf::variants()
{
    const QString first = FDir.filePath(u"варианты.pdf"_s);
    const QString again = FDir.filePath(u"варианты-2.pdf"_s);
    const QStringList options{u"--variants"_s, u"3"_s, u"--seed"_s, u"11"_s};
    for (const QString &pdf : {first, again}) {
        const TRun run = RunCli(QStringList{u"pdf"_s, FTest, pdf} + options);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
    }

    // Each variant: its questions on a page, then its table on the next one, both headed alike.
    const QStringList pages = PdfTools::PageTexts(first);
    QCOMPARE(pages.size(), 6);
    QList<QStringList> orders;
    for (int k = 1; k <= 3; ++k) {
        const QString &questions = pages.at(2 * (k - 1));
        const QString &answers = pages.at(2 * (k - 1) + 1);
        const QString heading = u"Контрольная\nВариант %1"_s.arg(k);
        QVERIFY2(questions.trimmed().startsWith(heading), qPrintable(questions));
        QVERIFY2(answers.trimmed().startsWith(heading), qPrintable(answers));
        QVERIFY(answers.contains(TableHeading));
        QCOMPARE(QuestionOrder(questions).size(), 6);
        orders << QuestionOrder(questions);
    }
    QVERIFY2(orders.at(0) != orders.at(1) || orders.at(1) != orders.at(2), "three variants in one order");
    // The same seed gives the same variants.
    QCOMPARE(PdfTools::PageTexts(again), pages);
}

void TestCliPdf::wrongUsage_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("table in a file") << QStringList{u"--table"_s, u"file"_s};
    QTest::newRow("no variants") << QStringList{u"--variants"_s, u"0"_s};
    QTest::newRow("too many variants") << QStringList{u"--variants"_s, u"101"_s};
    QTest::newRow("variants not a number") << QStringList{u"--variants"_s, u"три"_s};
    QTest::newRow("variants in the test's order") << QStringList{u"--variants"_s, u"2"_s, u"--order-as-is"_s};
    QTest::newRow("both orders") << QStringList{u"--shuffle"_s, u"--order-as-is"_s};
}

void TestCliPdf::wrongUsage()
{
    QFETCH(QStringList, options);
    const QString pdf = FDir.filePath(u"нет.pdf"_s);
    const TRun run = RunCli(QStringList{u"pdf"_s, FTest, pdf} + options);
    QCOMPARE(run.ExitCode, 2);
    QVERIFY(run.Err.startsWith(u"examora-cli: "_s));
    QVERIFY(!QFile::exists(pdf));
}

void TestCliPdf::failuresWriteNothing()
{
    // A test that cannot be read leaves an older output as it was.
    const QString older = FDir.filePath(u"старый.pdf"_s);
    QVERIFY(TestFiles::WriteAll(older, "older"));
    TRun run = RunCli({u"pdf"_s, FDir.filePath(u"нет такого.qzt"_s), older});
    QCOMPARE(run.ExitCode, 1);
    QCOMPARE(TestFiles::ReadAll(older), QByteArray("older"));

    // An output that cannot be written is named with the reason.
    const QString nowhere = FDir.filePath(u"нет папки/тест.pdf"_s);
    run = RunCli({u"pdf"_s, FTest, nowhere});
    QCOMPARE(run.ExitCode, 1);
    QVERIFY2(run.Err.contains(u"«%1»"_s.arg(QDir::toNativeSeparators(nowhere))), qPrintable(run.Err));
    QVERIFY2(run.Err.contains(u"не существует"_s), qPrintable(run.Err));
}

QTEST_GUILESS_MAIN(TestCliPdf)
#include "tst_cli_pdf.moc"
