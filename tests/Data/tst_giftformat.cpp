// GIFT: what a teacher's file gives, what is reported, and what Moodle gets back.

#include "BankCheck.h"
#include "Data/Banks/GiftFormat.h"
#include "Data/Model/Testing.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using BankCheck::Items;
using BankCheck::Lines;

// Each slot ending in _data fills rows that QtTest feeds, one at a time, to the slot of the same
// name without the suffix. Questions are compared as lines such as "S|text|+right|-wrong", where S
// marks a single-answer question, M a several-answer one, and + or - marks each answer.
class TestGiftFormat : public QObject
{
    Q_OBJECT

private slots:
    void readsFixture();
    void readsTeachersFiles_data();
    void readsTeachersFiles();
    void readsQuestion_data();
    void readsQuestion();
    void countsFeedback();
    void writes_data();
    void writes();
    void roundTrip_data();
    void roundTrip();
};

void TestGiftFormat::readsFixture()
{
    TTest test;
    TImportReport report;
    QString error;
    const QString file = qEnvironmentVariable("EXAMORA_FIXTURES") + u"/banks/bank.gift"_s;
    // Unknown lets BankFile::Read choose the format itself, and QVERIFY2 prints the reader's error
    // text if the read fails.
    QVERIFY2(BankFile::Read(file, TBankFormat::Unknown, test, report, &error), qPrintable(error));
    QCOMPARE(Lines(test),
             QStringList({
                 u"S|Столица Франции?|+Париж|-Лион|-Марсель"_s,
                 u"M|Какие из чисел простые?|+2|+3|-4"_s,
                 u"S|Земля круглая.|+Верно|-Неверно"_s,
                 u"S|Формула воды {H2O}: верно ли = и ~?|+Да, 1 = 1|-Нет # нет|-Путь C:\\Windows"_s,
                 u"S|Что больше: 2 < 3?\nВторая строка|+три|-два"_s,
             }));
    QCOMPARE(Items(report), QStringList({u"20: эссе не переносится"_s}));
    // In the summary the same item is written as "строка 20: …", while Items gives it as "20: …".
    QCOMPARE(report.ImportSummary(), u"Импортировано вопросов: 5. Пропущено: 1\n"
                                     u"строка 20: эссе не переносится\n"
                                     u"Категории не перенесены: 1\n"
                                     u"Отзывы к ответам не перенесены: 2\n"
                                     u"Общие отзывы к вопросам не перенесены: 1"_s);
}

// Files as teachers write them, each with what the reader makes of it and says about it.
void TestGiftFormat::readsTeachersFiles_data()
{
    // Each row names a file under the fixtures' banks folder and gives the expected question lines
    // and the full summary text.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QString>("summary");

    QTest::newRow("categories glued to questions")
        << u"category_glued.gift"_s
        << QStringList{u"S|Единица силы?|+ньютон|-джоуль|-ватт"_s,
                       u"S|Скорость света в вакууме, км/с?|+300 000|-30 000"_s,
                       u"S|Без пустой строки после вопроса|+Верно|-Неверно"_s}
        << u"Импортировано вопросов: 3. Пропущено: 0\nКатегории не перенесены: 2"_s;
    // Blank answers are reported once per source line, with a count when one line holds several,
    // as "строка 6 … : 2" shows.
    QTest::newRow("blank answers and ~=")
        << u"blank_answers.gift"_s
        << QStringList{u"S|Столица Италии?|+Рим|-Милан"_s, u"S|Сколько будет 2 + 2?|+4|-5"_s,
                       u"M|Выберите гласные|+а|+о|-б"_s}
        << u"Импортировано вопросов: 3. Пропущено: 0\nстрока 1: пустой ответ не перенесён\n"
           u"строка 6: пустые ответы не перенесены: 2\nстрока 8: пустой ответ не перенесён"_s;
    // A missing-word question keeps its text with "_____" where the braces stood, and a true/false
    // answer can sit in the middle of a sentence. A missing word with only one answer is a
    // short-answer question and is skipped.
    QTest::newRow("missing words")
        << u"missing_word.gift"_s
        << QStringList{u"S|Grant is _____ in Grant's tomb.|-buried|+entombed|-living"_s,
                       u"S|Москва — столица _____, а Париж — столица Франции.|+России|-Франции|-Испании"_s,
                       u"S|The sun _____ rises in the east.|+Верно|-Неверно"_s}
        << u"Импортировано вопросов: 3. Пропущено: 1\nстрока 7: вопрос с коротким ответом не переносится"_s;
    QTest::newRow("format marks on answers")
        << u"answer_marks.gift"_s
        << QStringList{u"S|What is your favourite colour?|-blue|+green|-**red**"_s,
                       u"S|¿Qué nunca se dice?|+Nunca.|-Siempre y a veces|-De vez en cuando"_s}
        << u"Импортировано вопросов: 2. Пропущено: 0"_s;
    QTest::newRow("code, pre and CSS lengths")
        << u"html_code.gift"_s
        << QStringList{u"S|What does print(1) output?|+1|-2"_s,
                       u"S|Шрифт крупный\n  a  =  1\n  b = 2|+a|-b"_s}
        << u"Импортировано вопросов: 2. Пропущено: 0"_s;
}

// Reads a file from disk the same way as readsFixture, then compares both the questions and the
// whole summary.
void TestGiftFormat::readsTeachersFiles()
{
    QFETCH(QString, file);
    QFETCH(QStringList, questions);
    QFETCH(QString, summary);
    TTest test;
    TImportReport report;
    QString error;
    const QString path = qEnvironmentVariable("EXAMORA_FIXTURES") + u"/banks/"_s + file;
    QVERIFY2(BankFile::Read(path, TBankFormat::Unknown, test, report, &error), qPrintable(error));
    QCOMPARE(Lines(test), questions);
    QCOMPARE(report.ImportSummary(), summary);
}

void TestGiftFormat::readsQuestion_data()
{
    // GIFT text is given inline. Items are "line: message", with lines counted from the first line
    // of the string.
    QTest::addColumn<QString>("gift");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("single on one line")
        << u"Who? {~Grant ~Jefferson =no one}"_s << QStringList{u"S|Who?|-Grant|-Jefferson|+no one"_s}
        << QStringList();
    // Weights without any "=" make a several-answer question. Here each positive weight (33.33333
    // three times) marks a right answer, and the -100 marks d as wrong.
    QTest::newRow("weights, no equals: several") << u"Q {~%33.33333%a ~%33.33333%b ~%33.33333%c ~%-100%d}"_s
                                                 << QStringList{u"M|Q|+a|+b|+c|-d"_s} << QStringList();
    // Even a single 100% weight without "=" stays several-answer, which is what the writer relies
    // on in the "several, one right" row.
    QTest::newRow("one full weight: several")
        << u"Q {~%100%a ~%-100%b}"_s << QStringList{u"M|Q|+a|-b"_s} << QStringList();
    // With "=" present the question is single-answer, so b's 50% cannot be kept. b is imported as
    // wrong and the loss is reported.
    QTest::newRow("partial credit beside =")
        << u"Q {=a ~%50%b ~c}"_s << QStringList{u"S|Q|+a|-b|-c"_s}
        << QStringList{u"1: частичный балл ответа «b» не сохранён: ответ неверный"_s};
    // Two "=" answers cannot be single-answer, so the question becomes several-answer and a note
    // explains the switch.
    QTest::newRow("two right in single")
        << u"Q {=a =b ~c}"_s << QStringList{u"M|Q|+a|+b|-c"_s}
        << QStringList{u"1: верных ответов несколько: вопрос с выбором нескольких ответов"_s};
    // A question with no right answer is still imported, with all answers wrong, and is reported.
    QTest::newRow("no right answer") << u"Q {~a ~b}"_s << QStringList{u"S|Q|-a|-b"_s}
                                     << QStringList{u"1: нет верного ответа"_s};
    // The text after each # is feedback, which is dropped; countsFeedback checks how it is
    // counted. TRUE/FALSE become the fixed answers Верно and Неверно, with the right one marked +.
    QTest::newRow("false with feedback") << u"::T::Sky is green {FALSE#no#yes####green is no blue}"_s
                                         << QStringList{u"S|Sky is green|-Верно|+Неверно"_s} << QStringList();
    QTest::newRow("line break escape")
        << u"Line1\\nLine2 {=a ~b}"_s << QStringList{u"S|Line1\nLine2|+a|-b"_s} << QStringList();
    // A blank line inside open braces does not end the question.
    QTest::newRow("multi-line answers, blank line inside")
        << u"Q {\n=a\n\n~b\n}"_s << QStringList{u"S|Q|+a|-b"_s} << QStringList();
    // The short answer is skipped, but the question after the blank line is still read.
    QTest::newRow("short answer") << u"Q1 {=a}\n\nQ2 {=a ~b}"_s << QStringList{u"S|Q2|+a|-b"_s}
                                  << QStringList{u"1: вопрос с коротким ответом не переносится"_s};
    QTest::newRow("arrow in a choice")
        << u"Q {=a -> b ~c}"_s << QStringList{u"S|Q|+a -> b|-c"_s} << QStringList();
    // The leading newline moves the reported line to 2.
    QTest::newRow("matching") << u"\nQ {=a -> 1 =b -> 2}"_s << QStringList()
                              << QStringList{u"2: вопрос на соответствие не переносится"_s};
    QTest::newRow("numeric") << u"Q {#5:1}"_s << QStringList()
                             << QStringList{u"1: числовой ответ не переносится"_s};
    QTest::newRow("missing word") << u"Grant is {~buried =entombed} in the tomb."_s
                                  << QStringList{u"S|Grant is _____ in the tomb.|-buried|+entombed"_s}
                                  << QStringList();
    QTest::newRow("missing word, short answer")
        << u"Grant is {=entombed} in the tomb."_s << QStringList()
        << QStringList{u"1: вопрос с коротким ответом не переносится"_s};
    // Category lines are matched in either case, and a question may follow one on the next line
    // with no blank line between them.
    QTest::newRow("question right after a category")
        << u"$CATEGORY: $course$/a\nQ1 {=a ~b}\n$category: b\nQ2 {=c ~d}"_s
        << QStringList{u"S|Q1|+a|-b"_s, u"S|Q2|+c|-d"_s} << QStringList();
    QTest::newRow("question right after a question")
        << u"Q1 {\n=a\n~b\n}\nQ2 {=c ~d}\nQ3 {T}"_s
        << QStringList{u"S|Q1|+a|-b"_s, u"S|Q2|+c|-d"_s, u"S|Q3|+Верно|-Неверно"_s} << QStringList();
    // "~=" is read as an empty choice followed by the right answer "=a". The empty choice is
    // dropped and reported.
    QTest::newRow("~= marks the right answer")
        << u"Q {~=a ~b}"_s << QStringList{u"S|Q|+a|-b"_s} << QStringList{u"1: пустой ответ не перенесён"_s};
    // "~ ", "~%0% " and the final "~" are all blank, giving a count of 3.
    QTest::newRow("blank answers") << u"Q {=a ~ ~%0% ~b ~}"_s << QStringList{u"S|Q|+a|-b"_s}
                                   << QStringList{u"1: пустые ответы не перенесены: 3"_s};
    // [plain] keeps tags as text, [html] strips tags and decodes entities (&amp;co becomes &co),
    // and [markdown] and [moodle] keep the text as written.
    QTest::newRow("format marks on answers")
        << u"Q {~[plain]<b>blue</b> =[moodle]Nunca. ~[html]<i>red</i>&amp;co ~[markdown]*x*}"_s
        << QStringList{u"S|Q|-<b>blue</b>|+Nunca.|-red&co|-*x*"_s} << QStringList();
    // An answer without its own mark takes the question's [html] format, so <b>x</b> becomes x,
    // while [plain] keeps the tags.
    QTest::newRow("answers in the question's format")
        << u"[html]<p>Q</p> {=<b>x</b> ~[plain]<b>y</b>}"_s << QStringList{u"S|Q|+x|-<b>y</b>"_s}
        << QStringList();
    // The blank line ends the broken question, so reading picks up again at Q2.
    QTest::newRow("unclosed brace, a blank line, the next question")
        << u"Q1 {=a ~b\n\nQ2 {=c ~d}"_s << QStringList{u"S|Q2|+c|-d"_s}
        << QStringList{u"1: не закрыта фигурная скобка"_s};
    // The brace closes after the blank line, and the rest of that line becomes question text after
    // the "_____". Q1b is therefore never read as a question.
    QTest::newRow("blank line inside, closed and opened on one line")
        << u"Q1 {=a\n\n~b } Q1b {=c ~d}"_s << QStringList{u"S|Q1 _____ Q1b {=c ~d}|+a|-b"_s} << QStringList();
    // Without a blank line, the unclosed brace takes Q2 with it, so nothing is imported.
    QTest::newRow("unclosed brace, the next question")
        << u"Q1 {=a ~b\nQ2 {=c ~d}"_s << QStringList() << QStringList{u"1: не закрыта фигурная скобка"_s};
    QTest::newRow("description") << u"Just a text"_s << QStringList()
                                 << QStringList{
                                        u"1: нет ответов в фигурных скобках (описание без вопроса)"_s};
    QTest::newRow("unclosed brace") << u"Q {=a ~b"_s << QStringList()
                                    << QStringList{u"1: не закрыта фигурная скобка"_s};
    // A weight that is not a number rejects the whole question.
    QTest::newRow("bad weight") << u"Q {~%x%a =b}"_s << QStringList()
                                << QStringList{u"1: неверный вес ответа «%x%a»"_s};
    QTest::newRow("empty question") << u"{=a ~b}"_s << QStringList{u"S||+a|-b"_s}
                                    << QStringList{u"1: пустой текст вопроса"_s};
    // Builds a0 (right) plus a1 to a34, 35 answers in all. Only the first 31 are kept, so expected
    // holds a0 and a1 to a30, which is why the loop stops adding to it at i < 31.
    QString many = u"Q {=a0"_s;
    QString expected = u"S|Q|+a0"_s;
    for (int i = 1; i < 35; ++i) {
        many += u" ~a%1"_s.arg(i);
        if (i < 31)
            expected += u"|-a%1"_s.arg(i);
    }
    QTest::newRow("35 answers") << many + u'}' << QStringList{expected}
                                << QStringList{u"1: ответов 35, взяты первые 31"_s};
    // Under [html], &amp; becomes &, <br> becomes a line break and &nbsp; becomes a space.
    QTest::newRow("html entities and br") << u"[html]A&amp;B<br>C&nbsp;D {=<b>x</b> ~y}"_s
                                          << QStringList{u"S|A&B\nC D|+x|-y"_s} << QStringList();
    QTest::newRow("markdown kept as written")
        << u"[markdown]**bold** {=a ~b}"_s << QStringList{u"S|**bold**|+a|-b"_s} << QStringList();
}

void TestGiftFormat::readsQuestion()
{
    QFETCH(QString, gift);
    QFETCH(QStringList, questions);
    QFETCH(QStringList, items);
    TTest test;
    TImportReport report;
    // Reads the string directly, with no file, so there is no error text to check.
    GiftFormat::Read(gift, test, report);
    QCOMPARE(Lines(test), questions);
    QCOMPARE(Items(report), items);
    // Done must equal the number of imported questions, so skipped questions are never counted as
    // done.
    QCOMPARE(report.Done(), questions.size());
}

void TestGiftFormat::countsFeedback()
{
    TTest test;
    TImportReport report;
    // Answer feedback is "no" and "yes" on A plus "right" on B, 3 in all. General feedback after
    // #### appears on A and B, 2 in all.
    GiftFormat::Read(u"A {T#no#yes####general}\n\nB {=a#right ~b ####general}\n\nC {F}"_s, test, report);
    QCOMPARE(test.Count(), 3);
    QCOMPARE(report.Notes(), QStringList({u"Отзывы к ответам не перенесены: 3"_s,
                                          u"Общие отзывы к вопросам не перенесены: 2"_s}));
    // Dropping feedback adds notes but still leaves the report complete.
    QVERIFY(report.Complete());
}

void TestGiftFormat::writes_data()
{
    QTest::addColumn<QString>("question"); // a line as BankCheck writes it
    // The output must match exactly: each answer indented by a tab, and a blank line after each
    // question.
    QTest::addColumn<QString>("gift");

    QTest::newRow("single") << u"S|Who?|-a|+b"_s << u"Who? {\n\t~a\n\t=b\n}\n\n"_s;
    QTest::newRow("escapes")
        << u"S|a~b=c#d{e}f:g\\h\ni|+x=1|-y"_s
        << u"::a\\~b\\=c\\#d\\{e\\}f\\:g\\\\h::a\\~b\\=c\\#d\\{e\\}f\\:g\\\\h\\ni {\n\t=x\\=1\n\t~y\n}\n\n"_s;
    // With three right answers each gets 100/3, written as 33.33333. The two wrong answers share
    // -100, so each gets -50.
    QTest::newRow("several right")
        << u"M|Q|+a|+b|+c|-d|-e"_s
        << u"Q {\n\t~%33.33333%a\n\t~%33.33333%b\n\t~%33.33333%c\n\t~%-50%d\n\t~%-50%e\n}\n\n"_s;
    // A several-answer question with one right answer uses weights rather than "=", so reading it
    // back keeps the type.
    QTest::newRow("several, one right") << u"M|Q|+a|-b"_s << u"Q {\n\t~%100%a\n\t~%-100%b\n}\n\n"_s;
    // The [plain] mark stops text that starts with // from being read as a comment line.
    QTest::newRow("text like a comment")
        << u"S|// not a comment|+a|-b"_s << u"[plain]// not a comment {\n\t=a\n\t~b\n}\n\n"_s;
    QTest::newRow("markup is shown as it is")
        << u"S|1 < 2 & 3|+a|-b"_s << u"[plain]1 < 2 & 3 {\n\t=a\n\t~b\n}\n\n"_s;
    // The title is the first 40 characters of the text, ending at "длиннее", followed by an
    // ellipsis.
    QTest::newRow("long text gets a title")
        << u"S|Это очень длинный текст вопроса, длиннее сорока знаков|+a|-b"_s
        << u"::Это очень длинный текст вопроса, длиннее…::Это очень длинный текст вопроса, длиннее сорока знаков {\n\t=a\n\t~b\n}\n\n"_s;
}

namespace {

// Turns a line in BankCheck's form back into a question. "S" gives single-answer and any other
// first field gives several-answer. Each answer drops its first character, and "+" marks it right.
std::unique_ptr<TQuestion> QuestionFrom(const QString &ALine)
{
    const QStringList parts = ALine.split(u'|');
    auto question = std::make_unique<TQuestion>();
    question->SetAnswersType(parts[0] == u"S"_s ? TAnswersType::Single : TAnswersType::Multi);
    question->SetQuestion(parts[1]);
    for (const QString &answer : parts.mid(2))
        question->Answers().Add(std::make_unique<TAnswer>(answer.mid(1), answer.startsWith(u'+')));
    return question;
}

} // namespace

void TestGiftFormat::writes()
{
    QFETCH(QString, question);
    QFETCH(QString, gift);
    TTest test;
    test.Add(QuestionFrom(question));
    TImportReport report;
    QCOMPARE(GiftFormat::Write(test, report), gift);
    // The writer must report that nothing was lost.
    QVERIFY(report.Complete());
}

void TestGiftFormat::roundTrip_data()
{
    QTest::addColumn<QStringList>("questions");
    // These texts look like GIFT syntax (categories, comments, format marks, percent signs,
    // escapes) to check that the writer escapes them and the reader takes them back literally.
    QTest::newRow("kinds") << QStringList{u"S|Столица?|+Париж|-Лион"_s,
                                          u"M|Простые?|+2|+3|-4|-6|+5"_s,
                                          u"M|Один верный|-a|+b"_s,
                                          u"S|Две\nстроки: \\n и {скобки}|-a=1|+b~2|-c#3"_s,
                                          u"S|$CATEGORY: [html] <b>не</b> жирный|+a -> b|-c"_s,
                                          u"S|//x|+y|-z"_s,
                                          u"S|Проценты|+%5|-%10%"_s,
                                          u"S|[html] в ответе|+[html]<b>a</b>|-[plain]b"_s,
                                          u"M|[moodle]|+[markdown]x|-[y]"_s};
    QStringList eleven;
    // 31 answers, the most the reader keeps, with 0 to 10 right. That is 11 right answers, giving
    // a weight that does not divide evenly.
    QString big = u"M|Одиннадцать верных"_s;
    for (int i = 0; i < 31; ++i)
        big += (i < 11 ? u"|+"_s : u"|-"_s) + QString::number(i);
    QTest::newRow("31 answers, 11 right") << QStringList{big};
}

void TestGiftFormat::roundTrip()
{
    QFETCH(QStringList, questions);
    QTemporaryDir folder;
    TTest original;
    for (const QString &line : questions)
        original.Add(QuestionFrom(line));
    // The test is saved and loaded again first, so the export uses a test as it comes back from a
    // .qzt file.
    QVERIFY(original.SaveToFile(folder.filePath(u"a.qzt"_s)));
    TTest saved;
    QVERIFY(saved.LoadFromFile(folder.filePath(u"a.qzt"_s)));

    TImportReport written;
    QString error;
    QVERIFY2(BankFile::Write(folder.filePath(u"a.gift"_s), TBankFormat::Gift, saved, written, &error),
             qPrintable(error));
    QVERIFY(written.Complete());
    TTest back;
    TImportReport read;
    QVERIFY2(BankFile::Read(folder.filePath(u"a.gift"_s), TBankFormat::Unknown, back, read, &error),
             qPrintable(error));
    // Reading the exported file must report nothing skipped or changed.
    QCOMPARE(Items(read), QStringList());
    // Saving and loading again makes the final comparison go through the same .qzt step as the
    // source test.
    QVERIFY(back.SaveToFile(folder.filePath(u"b.qzt"_s)));
    TTest again;
    QVERIFY(again.LoadFromFile(folder.filePath(u"b.qzt"_s)));
    QCOMPARE(Lines(again), questions);
}

QTEST_MAIN(TestGiftFormat)
#include "tst_giftformat.moc"
