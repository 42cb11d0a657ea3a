// Aiken: the one-line format, read leniently and written for single-answer questions only.

#include "BankCheck.h"
#include "Data/Banks/AikenFormat.h"
#include "Data/Banks/BankFormat.h"
#include "Data/Model/Testing.h"

#include <QTest>

using namespace Qt::StringLiterals;
using BankCheck::Items;
using BankCheck::Lines;

class TestAikenFormat : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void readsRussianBank();
    void writes();
    void writesOnlyWhatReadsBack();
    void detects_data();
    void detects();
};

void TestAikenFormat::reads_data()
{
    QTest::addColumn<QString>("aiken");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("two questions, both option forms")
        << u"What is the correct answer?\nA. This one?\nB. Maybe this?\nANSWER: B\n\n"
           u"Which LMS?\r\nA) Moodle\r\nB) ATutor\r\nANSWER: A\r\n"_s
        << QStringList{u"S|What is the correct answer?|-This one?|+Maybe this?"_s,
                       u"S|Which LMS?|+Moodle|-ATutor"_s}
        << QStringList();
    QTest::newRow("no blank line between") << u"Q1\nA) a\nB) b\nANSWER: A\nQ2\nA) c\nB) d\nANSWER: B"_s
                                           << QStringList{u"S|Q1|+a|-b"_s, u"S|Q2|-c|+d"_s} << QStringList();
    QTest::newRow("no answer line") << u"Q1\nA) a\nB) b\n\nQ2\nA) c\nB) d\nANSWER: A"_s
                                    << QStringList{u"S|Q2|+c|-d"_s}
                                    << QStringList{u"1: нет строки «ANSWER:»"_s};
    QTest::newRow("no answer line, no blank line")
        << u"Q1\nA) a\nB) b\nQ2\nA) c\nB) d\nANSWER: B"_s << QStringList{u"S|Q2|-c|+d"_s}
        << QStringList{u"1: нет строки «ANSWER:»"_s};
    QTest::newRow("letter without option")
        << u"Q\nA) a\nB) b\nANSWER: C"_s << QStringList()
        << QStringList{u"1: в строке «ANSWER:» буква C, а такого варианта нет"_s};
    QTest::newRow("no letter") << u"Q\nA) a\nB) b\nANSWER: AB\n\nQ2\nA) c\nB) d\nANSWER:"_s
                               << QStringList()
                               << QStringList{u"1: в строке «ANSWER:» нет буквы варианта"_s,
                                              u"6: в строке «ANSWER:» нет буквы варианта"_s};
    QTest::newRow("one option") << u"Q\nA) a\nANSWER: A"_s << QStringList()
                                << QStringList{u"1: вариантов ответа меньше двух"_s};
    QTest::newRow("answer line alone")
        << u"ANSWER: A"_s << QStringList() << QStringList{u"1: строка ответа без вопроса"_s};
    QTest::newRow("text without options, then a question")
        << u"Just text\n\nQ\nA) a\nB) b\nANSWER: B"_s << QStringList{u"S|Q|-a|+b"_s}
        << QStringList{u"1: нет вариантов ответа"_s};
    QTest::newRow("question over two lines") << u"Line one\nline two\nA) a\nB) b\nANSWER: A"_s
                                             << QStringList{u"S|Line one\nline two|+a|-b"_s} << QStringList();
    QTest::newRow("blank line before the options")
        << u"Q\n\nA) a\nB) b\n\nANSWER: B"_s << QStringList{u"S|Q|-a|+b"_s} << QStringList();
    QTest::newRow("russian letters") << u"Вопрос\nА. да\nБ. нет\nВ. не знаю\nANSWER: Б"_s
                                     << QStringList{u"S|Вопрос|-да|+нет|-не знаю"_s} << QStringList();
    QTest::newRow("russian look-alikes, latin answer")
        << u"Q\nА) a\nВ) b\nС) c\nANSWER: C"_s << QStringList{u"S|Q|-a|-b|+c"_s} << QStringList();
    QTest::newRow("latin options, russian answer")
        << u"Q\nA) a\nB) b\nC) c\nANSWER: В"_s << QStringList{u"S|Q|-a|+b|-c"_s} << QStringList();
    QTest::newRow("russian options, latin look-alike answer")
        << u"Q\nА) a\nБ) b\nВ) c\nANSWER: B"_s << QStringList{u"S|Q|-a|-b|+c"_s} << QStringList();
    QTest::newRow("ОТВЕТ and a letter with its mark")
        << u"Q\nA) a\nB) b\nОТВЕТ: B)"_s << QStringList{u"S|Q|-a|+b"_s} << QStringList();
    QTest::newRow("no space after the mark")
        << u"Q\nA)a\nB)b\nANSWER: B"_s << QStringList{u"S|Q|-a|+b"_s} << QStringList();
    QTest::newRow("empty option") << u"Q\nA) a\nB)\nC) c\nANSWER: A"_s << QStringList{u"S|Q|+a|-c"_s}
                                  << QStringList{u"1: пустой ответ не перенесён"_s};
}

void TestAikenFormat::reads()
{
    QFETCH(QString, aiken);
    QFETCH(QStringList, questions);
    QFETCH(QStringList, items);
    TTest test;
    TImportReport report;
    AikenFormat::Read(aiken, test, report);
    QCOMPARE(Lines(test), questions);
    QCOMPARE(Items(report), items);
}

// A bank typed on a Russian keyboard, with broken items among the good ones.
void TestAikenFormat::readsRussianBank()
{
    TTest test;
    TImportReport report;
    QString error;
    const QString file = qEnvironmentVariable("EXAMORA_FIXTURES") + u"/banks/russian.txt"_s;
    QVERIFY2(BankFile::Read(file, TBankFormat::Unknown, test, report, &error), qPrintable(error));
    QCOMPARE(Lines(test), QStringList({u"S|Сколько будет 2 + 2?|-3|+4|-5"_s,
                                       u"S|Какой газ нужен для дыхания?|+кислород|-азот|-гелий"_s,
                                       u"S|Столица России?|+Москва|-Казань"_s,
                                       u"S|Какой цвет у неба?|+синий|-зелёный"_s}));
    QCOMPARE(report.ImportSummary(), u"Импортировано вопросов: 4. Пропущено: 5\n"
                                     u"строка 18: вариантов ответа меньше двух\n"
                                     u"строка 22: нет строки «ANSWER:»\n"
                                     u"строка 26: в строке «ANSWER:» буква Г, а такого варианта нет\n"
                                     u"строка 30: строка ответа без вопроса\n"
                                     u"строка 32: нет вариантов ответа"_s);
}

void TestAikenFormat::writes()
{
    TTest test;
    const auto add = [&test](TAnswersType AType, const QString &AText, int ACount, int ARight) {
        auto question = std::make_unique<TQuestion>();
        question->SetQuestion(AText);
        question->SetAnswersType(AType);
        for (int i = 0; i < ACount; ++i)
            question->Answers().Add(std::make_unique<TAnswer>(u"a%1"_s.arg(i), i == ARight));
        test.Add(std::move(question));
    };
    add(TAnswersType::Single, u"Первый\nвопрос"_s, 3, 1);
    add(TAnswersType::Multi, u"Несколько"_s, 3, 0);
    add(TAnswersType::Single, u"Много"_s, 27, 0);
    add(TAnswersType::Single, u"Без верного"_s, 2, -1);
    add(TAnswersType::Single, u"Последний"_s, 26, 25);
    TImportReport report;
    const QString aiken = AikenFormat::Write(test, report);
    QVERIFY(aiken.startsWith(u"Первый вопрос\nA) a0\nB) a1\nC) a2\nANSWER: B\n\nПоследний\nA) a0\n"_s));
    QVERIFY(aiken.endsWith(u"Z) a25\nANSWER: Z\n\n"_s));
    QCOMPARE(report.ExportSummary(), u"Записано вопросов: 2. Пропущено: 3\n"
                                     u"вопрос 2: в Aiken нет вопросов с несколькими ответами\n"
                                     u"вопрос 3: ответов 27, а в Aiken их не больше 26\n"
                                     u"вопрос 4: нет верного ответа"_s);

    TTest back;
    TImportReport read;
    AikenFormat::Read(aiken, back, read);
    QCOMPARE(back.Count(), 2);
    QVERIFY(read.Complete());
}

// A question Aiken would read back as something else is left out and reported.
void TestAikenFormat::writesOnlyWhatReadsBack()
{
    TTest test;
    const auto add = [&test](const QString &AText, int ACount) {
        auto question = std::make_unique<TQuestion>();
        question->SetQuestion(AText);
        for (int i = 0; i < ACount; ++i)
            question->Answers().Add(std::make_unique<TAnswer>(u"a%1"_s.arg(i), i == 0));
        test.Add(std::move(question));
    };
    add(u"Один ответ"_s, 1);
    add(u" \n "_s, 2);
    add(u"Ответ: какой?"_s, 2);
    add(u"A) похоже на вариант"_s, 2);
    TImportReport report;
    const QString aiken = AikenFormat::Write(test, report);
    QCOMPARE(report.ExportSummary(), u"Записано вопросов: 1. Пропущено: 3\n"
                                     u"вопрос 1: ответов меньше двух, а в Aiken их не меньше двух\n"
                                     u"вопрос 2: пустой текст вопроса: в Aiken без него нельзя\n"
                                     u"вопрос 3: текст вопроса читается в Aiken как строка «ANSWER:»"_s);
    TTest back;
    TImportReport read;
    AikenFormat::Read(aiken, back, read);
    QCOMPARE(Lines(back), QStringList{u"S|A) похоже на вариант|+a0|-a1"_s});
    QVERIFY(read.Complete());
}

void TestAikenFormat::detects_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("format");
    QTest::newRow("aiken") << "Q\nA) a\nB) b\nANSWER: A\n"_ba << int(TBankFormat::Aiken);
    QTest::newRow("gift") << "// c\n::T::Q {=a ~b}\n"_ba << int(TBankFormat::Gift);
    QTest::newRow("gift that looks like aiken")
        << "Q {\n=A) a\n~B) b\n}\n// ANSWER: A\n"_ba << int(TBankFormat::Gift);
    QTest::newRow("moodle xml") << "\xEF\xBB\xBF<?xml version=\"1.0\"?><quiz/>"_ba
                                << int(TBankFormat::MoodleXml);
    QTest::newRow("test") << "\xEF\xBB\xBF {\"test\":[]}"_ba << int(TBankFormat::Qzt);
    QTest::newRow("nothing") << "just words\n"_ba << int(TBankFormat::Unknown);
    QTest::newRow("aiken on a russian keyboard")
        << "\xd0\x92\xd0\xbe\xd0\xbf\xd1\x80\xd0\xbe\xd1\x81\n\xd0\x90. 1\n\xd0\x91. 2\nANSWER: \xd0\x91\n"_ba
        << int(TBankFormat::Aiken);
    QTest::newRow("binary with a brace") << "\x89PNG\r\n\x1a\n\0\0{\nA) a\nANSWER: A\n"_ba
                                         << int(TBankFormat::Unknown);
    QTest::newRow("aiken in windows-1251") << "\xc2\xee\xef\xf0\xee\xf1\nA) \xe4\xe0\nB) \xed\xe5\x74\nANSWER: A\n"_ba
                                           << int(TBankFormat::Aiken);
    const QString utf16 = u"\uFEFFQ\nA) a\nB) b\nANSWER: B\n"_s;
    QTest::newRow("aiken in utf-16")
        << QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2) << int(TBankFormat::Aiken);
}

void TestAikenFormat::detects()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    QCOMPARE(int(BankFormat::Detect(bytes)), format);
}

QTEST_MAIN(TestAikenFormat)
#include "tst_aikenformat.moc"
