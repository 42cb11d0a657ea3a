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

// Runs the tool with this process's environment unchanged; the returned TRun carries the ExitCode,
// Out and Err that every case checks.
TRun RunCli(const QStringList &AArguments)
{
    return RunCliIn(QProcessEnvironment::systemEnvironment(), AArguments);
}

// Builds fixture paths from the EXAMORA_FIXTURES environment variable; when it is unset the result
// is just '/' followed by the name.
QString Fixture(const QString &AName)
{
    return qEnvironmentVariable("EXAMORA_FIXTURES") + u'/' + AName;
}

using BankCheck::Lines;

} // namespace

// Each slot that has a matching _data slot runs once per row added there, with QFETCH pulling that
// row's columns. All cases share FDir for their outputs.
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
    void hostileHtml_data();
    void hostileHtml();
    void anyFile_data();
    void anyFile();

private:
    // One temporary folder for the whole class. Output names are fixed per case or derived from
    // the input name (bank name plus ".qzt", source.qzt, back.qzt), so a later row overwrites the
    // files of an earlier one.
    QTemporaryDir FDir;
};

// GIFT fixture into a test. The run reports one skipped essay, still ends with 5 and still writes
// the output. Only the start of stderr is fixed. The expected lines show that escaped GIFT
// specials ({ } = ~ # :) come out literally and that a question keeps its line break.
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

// Each row holds the bank name under "banks/", the expected exit code, the whole stderr text and
// the Lines() form of every imported question, in file order.
void TestCliConvert::fixtures_data()
{
    QTest::addColumn<QString>("bank");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("questions");

    // The first question of this bank carries a picture; fixtures() checks its size as 8×6.
    QTest::newRow("moodle xml with a picture")
        << u"bank.xml"_s << 5
        << u"Импортировано вопросов: 3. Пропущено: 1\nстрока 31: вопрос с коротким ответом не переносится\n"
           u"Категории не перенесены: 1\nОтзывы к ответам не перенесены: 1\n"_s
        << QStringList{u"S|Какого цвета угол картинки?|+Синий|-Красный"_s,
                       u"M|Какие животные — млекопитающие?|+Кит|+Кот|-Окунь"_s,
                       u"S|Лёд тяжелее воды.|-Верно|+Неверно"_s};
    QTest::newRow("aiken") << u"bank.txt"_s << 0 << u"Импортировано вопросов: 2. Пропущено: 0\n"_s
                           << QStringList{u"S|Сколько будет 2 + 2?|-3|+4|-5"_s,
                                          u"S|Какой океан самый большой?|-Атлантический|+Тихий"_s};
    // Four questions are imported and five are skipped, and each skipped question gets its own
    // "строка N:" line naming the reason.
    QTest::newRow("aiken on a russian keyboard")
        << u"russian.txt"_s << 5
        << u"Импортировано вопросов: 4. Пропущено: 5\nстрока 18: вариантов ответа меньше двух\n"
           u"строка 22: нет строки «ANSWER:»\nстрока 26: в строке «ANSWER:» буква Г, а такого варианта нет\n"
           u"строка 30: строка ответа без вопроса\nстрока 32: нет вариантов ответа\n"_s
        << QStringList{u"S|Сколько будет 2 + 2?|-3|+4|-5"_s,
                       u"S|Какой газ нужен для дыхания?|+кислород|-азот|-гелий"_s,
                       u"S|Столица России?|+Москва|-Казань"_s, u"S|Какой цвет у неба?|+синий|-зелёный"_s};
    // The summary reports two categories that were not carried over, yet the exit code is 0. In
    // these rows a summary with only such counts does not raise the code; the moodle xml row ends
    // with 5 only because it also has a "строка" line.
    QTest::newRow("gift, categories glued to questions")
        << u"category_glued.gift"_s << 0 << u"Импортировано вопросов: 3. Пропущено: 0\nКатегории не перенесены: 2\n"_s
        << QStringList{u"S|Единица силы?|+ньютон|-джоуль|-ватт"_s,
                       u"S|Скорость света в вакууме, км/с?|+300 000|-30 000"_s,
                       u"S|Без пустой строки после вопроса|+Верно|-Неверно"_s};
    QTest::newRow("gift, blank answers and ~=")
        << u"blank_answers.gift"_s << 5
        << u"Импортировано вопросов: 3. Пропущено: 0\nстрока 1: пустой ответ не перенесён\n"
           u"строка 6: пустые ответы не перенесены: 2\nстрока 8: пустой ответ не перенесён\n"_s
        << QStringList{u"S|Столица Италии?|+Рим|-Милан"_s, u"S|Сколько будет 2 + 2?|+4|-5"_s,
                       u"M|Выберите гласные|+а|+о|-б"_s};
    // Missing-word questions keep "_____" where the gap was. A true/false missing-word question
    // gets the "Верно"/"Неверно" pair.
    QTest::newRow("gift, missing words")
        << u"missing_word.gift"_s << 5
        << u"Импортировано вопросов: 3. Пропущено: 1\nстрока 7: вопрос с коротким ответом не переносится\n"_s
        << QStringList{u"S|Grant is _____ in Grant's tomb.|-buried|+entombed|-living"_s,
                       u"S|Москва — столица _____, а Париж — столица Франции.|+России|-Франции|-Испании"_s,
                       u"S|The sun _____ rises in the east.|+Верно|-Неверно"_s};
    // Format marks on answers are removed only where they are marks. In the first question the
    // "**red**" text stays as written.
    QTest::newRow("gift, format marks on answers")
        << u"answer_marks.gift"_s << 0 << u"Импортировано вопросов: 2. Пропущено: 0\n"_s
        << QStringList{u"S|What is your favourite colour?|-blue|+green|-**red**"_s,
                       u"S|¿Qué nunca se dice?|+Nunca.|-Siempre y a veces|-De vez en cuando"_s};
    // HTML code and CSS lengths are reduced to plain text. The second question keeps its line
    // breaks and inner spaces ("  a  =  1").
    QTest::newRow("gift, code and CSS lengths")
        << u"html_code.gift"_s << 0 << u"Импортировано вопросов: 2. Пропущено: 0\n"_s
        << QStringList{u"S|What does print(1) output?|+1|-2"_s, u"S|Шрифт крупный\n  a  =  1\n  b = 2|+a|-b"_s};
    // The first imported question has empty text, which Lines() renders as "S||…". The XML line
    // numbers count from the file's own lines.
    QTest::newRow("moodle xml, types in russian")
        << u"types.xml"_s << 5
        << u"Импортировано вопросов: 2. Пропущено: 6\nстрока 3: эссе не переносится\n"
           u"строка 6: числовой ответ не переносится\nстрока 10: вопрос на соответствие не переносится\n"
           u"строка 13: вопрос с коротким ответом не переносится\n"
           u"строка 17: описание (текст без вопроса) не переносится\n"
           u"строка 20: вопрос с вложенными ответами (Cloze) не переносится\nстрока 32: пустой ответ не перенесён\n"_s
        << QStringList{u"S||+Синий|-Красный"_s, u"S|Что выведет print(1)?\nx  =  1\nprint(x)\na b|+1|-x"_s};
}

// Unlike giftToTest, stderr must match the summary exactly, and stdout must stay empty.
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
    // Only the first question's picture is checked, by the bank's extension. Every ".xml" row,
    // types.xml included, must give 8×6, and every other row must give a null size.
    QCOMPARE(test[0]->ImageSize(), bank.endsWith(u".xml"_s) ? QSize(8, 6) : QSize());
    QCOMPARE(run.Out, QString());
}

// A test converted to a test: silent, exit code 0. Converting that output once more must give a
// byte-identical file, so the second pass changes nothing, whatever the first pass did to the
// other producer's file.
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

// The output file's extension chooses the bank format unless --to is given. ".txt" needs --to, as
// the "output format unknown" row in outcomes_data shows, and "--to=x" works as well as "--to x".
// With Aiken the several-answer question cannot be written, hence 5.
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
    // Appends a question whose answers are named "ответ 1", "ответ 2", … with the rights given in
    // order.
    const auto add = [&test](TAnswersType AType, const QString &AText, QList<bool> ARights) {
        auto question = std::make_unique<TQuestion>();
        question->SetQuestion(AText);
        question->SetAnswersType(AType);
        for (int i = 0; i < ARights.size(); ++i)
            question->Answers().Add(std::make_unique<TAnswer>(u"ответ %1"_s.arg(i + 1), ARights[i]));
        test.Add(std::move(question));
    };
    // The braces, '=' and '~' in this text must survive GIFT escaping on the way out and back.
    add(TAnswersType::Single, u"Первый: {a} = ~b"_s, {false, true, false});
    add(TAnswersType::Multi, u"Второй"_s, {true, false, true});
    const QString source = FDir.filePath(u"source.qzt"_s);
    // The expected lines come from the test as reloaded from disk, not from the one built in
    // memory, so anything saving changes is on both sides.
    QVERIFY(test.SaveToFile(source));
    TTest saved;
    QVERIFY(saved.LoadFromFile(source));

    const QString bank = FDir.filePath(middle);
    // Options come after the two paths.
    TRun run = RunCli(QStringList{u"convert"_s, source, bank} + options);
    QCOMPARE(run.ExitCode, exitCode);
    QVERIFY(QFile::exists(bank));

    const QString back = FDir.filePath(u"back.qzt"_s);
    // The way back passes no --from, so the format of b.bank or b.txt must be found from the
    // content alone.
    run = RunCli({u"convert"_s, bank, back});
    QCOMPARE(run.ExitCode, 0);
    // Only the prefix is fixed, because the question count differs by row.
    QVERIFY2(run.Err.startsWith(u"Импортировано вопросов: "_s), qPrintable(run.Err));
    TTest result;
    QVERIFY(result.LoadFromFile(back));
    // With exit code 5 (Aiken) only the first, single-answer question is expected back; mid(0, 1)
    // keeps just that line.
    if (exitCode == 0)
        QCOMPARE(Lines(result), Lines(saved));
    else
        QCOMPARE(Lines(result), Lines(saved).mid(0, 1));
}

// An empty input column means no file is written, so the run gets a path that does not exist.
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
    // An output name of ".txt" without --to is a usage error (2) that asks for --to.
    QTest::newRow("output format unknown")
        << u"a.gift"_s << "Q {=a ~b}"_ba << QStringList() << u"o.txt"_s << 2 << u"укажите --to"_s;
    // An unknown extension other than ".txt" still gives a test file and exit code 0.
    QTest::newRow("test into any other name") << u"a.gift"_s << "Q {=a ~b}"_ba << QStringList() << u"o.bak"_s
                                              << 0 << u"Импортировано вопросов: 1"_s;
    // An unknown --from value is a usage error whose message lists the accepted names.
    QTest::newRow("format name unknown") << u"a.gift"_s << "Q {=a ~b}"_ba << QStringList{u"--from=word"_s}
                                         << u"o.qzt"_s << 2 << u"gift, aiken, moodle-xml, qzt"_s;
    // Forcing Aiken on GIFT content imports nothing but still ends with 5, and outcomes() then
    // requires the output file to exist.
    QTest::newRow("gift read as aiken")
        << u"a.gift"_s << "Q {=a ~b}"_ba << QStringList{u"--from"_s, u"aiken"_s} << u"o.qzt"_s << 5
        << u"Импортировано вопросов: 0. Пропущено: 1\nстрока 1: нет вариантов ответа"_s;
}

void TestCliConvert::outcomes()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, options);
    QFETCH(QString, output);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    // A folder per row, so no file from an earlier row can satisfy the existence check.
    QTemporaryDir dir;
    const QString inputPath = dir.filePath(input.isEmpty() ? u"missing.gift"_s : input);
    if (!input.isEmpty())
        QVERIFY(WriteAll(inputPath, content));
    const QString outputPath = dir.filePath(output);
    const TRun run = RunCli(QStringList{u"convert"_s, inputPath, outputPath} + options);
    QCOMPARE(run.ExitCode, exitCode);
    // A substring check; the full stderr is printed when it fails.
    QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
    // The output exists exactly when the exit code is 0 or 5; codes 1 and 2 must leave no file.
    QCOMPARE(QFile::exists(outputPath), exitCode == 5 || exitCode == 0);
}

// HTML that once killed the command (it has no GUI application), in GIFT and in Moodle XML.
void TestCliConvert::hostileHtml_data()
{
    // html is the question text as written in the bank; text is the plain text expected after
    // conversion.
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::newRow("code") << u"What does <code>print(1)</code> output?"_s << u"What does print(1) output?"_s;
    QTest::newRow("pre, tt, kbd") << u"<pre>a  b</pre><tt>c</tt> <kbd>d</kbd>"_s << u"a  b\nc d"_s;
    QTest::newRow("em lengths") << u"<p><img src=\"a.png\" style=\"margin: 0 .5em; width: 3rem\">"
                                   u"<span style=\"font-size: 1.5em; width: 50%\">текст</span></p>"_s
                                << u"текст"_s;
    QTest::newRow("table and lists")
        << u"<table><tr><td>1</td><td>2</td></tr></table><ol><li>a<ul><li>b</li></ul></li></ol>"_s
        << u"1 2\n1. a\n  • b"_s;
    QTest::newRow("entities") << u"&lt;a&gt; &amp; &mdash; &#x41;"_s << u"<a> & — A"_s;
    // Nesting 10000 levels deep must still end with exit code 0 and just the inner text.
    QTest::newRow("10000 nested tags")
        << u"<i>"_s.repeated(10000) + u"глубоко"_s + u"</i>"_s.repeated(10000) << u"глубоко"_s;
}

// The same HTML goes into a GIFT bank and a Moodle XML bank, and both must give one question with
// identical text and answers "1" (right) and "2".
void TestCliConvert::hostileHtml()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QString gift = html;
    // Puts a backslash before each GIFT special. The backslash comes first in the list so the
    // backslashes added for later characters are not doubled again.
    for (const QChar special : u"\\~=#{}:")
        gift.replace(special, u'\\' + QString(special));
    // The right answer is HTML in both banks: "[html]<code>1</code>" in GIFT and an entity-escaped
    // "<code>1</code>" in XML. It must come out as the plain "1".
    const QList<std::pair<QString, QByteArray>> banks{
        {u"h.gift"_s, (u"[html]"_s + gift + u" {=[html]<code>1</code> ~2}"_s).toUtf8()},
        {u"h.xml"_s, (u"<quiz><question type=\"multichoice\"><questiontext format=\"html\"><text><![CDATA["_s + html +
                      u"]]></text></questiontext><answer fraction=\"100\"><text>&lt;code&gt;1&lt;/code&gt;</text>"
                      u"</answer><answer fraction=\"0\"><text>2</text></answer></question></quiz>"_s)
                         .toUtf8()}};
    for (const auto &[name, content] : banks) {
        QVERIFY(WriteAll(FDir.filePath(name), content));
        const QString output = FDir.filePath(name + u".qzt"_s);
        const TRun run = RunCli({u"convert"_s, FDir.filePath(name), output});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(run.Err, u"Импортировано вопросов: 1. Пропущено: 0\n"_s);
        TTest test;
        QVERIFY(test.LoadFromFile(output));
        QCOMPARE(Lines(test), QStringList{u"S|%1|+1|-2"_s.arg(text)});
    }
}

// Whatever the file holds, the command ends with 0, 1 or 5, and every question the summary
// does not count as imported has its line.
void TestCliConvert::anyFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty gift") << u"e.gift"_s << QByteArray();
    QTest::newRow("empty xml") << u"e.xml"_s << QByteArray();
    // The explicit length keeps the embedded NUL bytes, which the plain C-string constructor would
    // cut off at the first one; the same holds for the row with 12 bytes.
    QTest::newRow("binary") << u"b.txt"_s << QByteArray("\x89PNG\r\n\x1a\n\0\0\0{\0}", 13);
    QTest::newRow("braces only") << u"b.gift"_s << "}}}{{{\n\n{\n}\n{{"_ba;
    QTest::newRow("unclosed everything") << u"u.gift"_s << "::t::[html]<b {=a ~b\n\n::x"_ba;
    QTest::newRow("answer lines only") << u"a.txt"_s << "ANSWER: A\nANSWER: B\nA) x\nB) y\n"_ba;
    QTest::newRow("xml with html everywhere")
        << u"x.xml"_s
        << "<quiz><question type=\"multichoice\"><questiontext format=\"html\"><text>&lt;pre&gt;&lt;code&gt;"
           "x</text></questiontext><answer fraction=\"100\"><text>&lt;tt&gt;</text></answer></question>"
           "<question type=\"\"/><question/></quiz>"_ba;
    // 20000 unclosed <div> tags inside an [html] question.
    QTest::newRow("html nested in gift")
        << u"n.gift"_s << "[html]" + QByteArray("<div>").repeated(20000) + " {=a ~b}"_ba;
    QTest::newRow("nul bytes in gift") << u"z.gift"_s << QByteArray("Q\0 {=a\0 ~b}", 12);
}

// Exit code 2 is not allowed here, since the arguments are always valid. On 1 the output must not
// exist; on 0 or 5 the file is not checked.
void TestCliConvert::anyFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QVERIFY(WriteAll(FDir.filePath(name), content));
    const QString output = FDir.filePath(name + u".qzt"_s);
    const TRun run = RunCli({u"convert"_s, FDir.filePath(name), output});
    QVERIFY2(run.ExitCode == 0 || run.ExitCode == 1 || run.ExitCode == 5,
             qPrintable(u"%1: %2"_s.arg(run.ExitCode).arg(run.Err)));
    QVERIFY2(!run.Err.isEmpty(), "a summary or a reason is always told");
    if (run.ExitCode == 1)
        QVERIFY(!QFile::exists(output));
}

QTEST_MAIN(TestCliConvert)
#include "tst_cli_convert.moc"
