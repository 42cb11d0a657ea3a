/*
 * Checks the HTML that TestHtml builds from a test: the printable page of questions, the answer
 * table, pages of shuffled variants, and the files the export writes. Each test is built from JSON
 * text by small helpers, so a case can state its questions and the exact markup expected,
 * assembled from the shared style, table and row fragments below. Where shuffling makes exact
 * markup unknowable, right answers keep a leading '+' in their shown text, and two regex helpers
 * read the letters back from the questions and from the table so that the two can be compared.
 * Export cases write into temporary folders and check that a failure leaves the earlier file in
 * place and nothing beside it.
 */
#include "Data/Files/TextFile.h"
#include "Data/Model/SharedRandom.h"
#include "Data/Model/Testing.h"
#include "Data/Printing/TestHtml.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <map>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;
using namespace TestHtml;

namespace {

// The page start when neither zoom nor the answer table is asked for; every expected page begins
// with this or one of the three variants below and ends with End.
const QString Style = uR"(<html><header><style>body {font-family: "Times New Roman"; margin: 10mm;} )"
                      uR"(.answers {margin-left: 5mm; margin-top: -2em;} img {float: right;})"
                      uR"(</style></header><body>)"_s;
// Same as Style but with a zoom of 0.75 in the body rule, the only difference the Zoom option
// makes to the page.
const QString ZoomStyle =
    uR"(<html><header><style>body {font-family: "Times New Roman"; margin: 10mm; )"
    uR"(zoom: 0.75;} .answers {margin-left: 5mm; margin-top: -2em;} img {float: right;})"
    uR"(</style></header><body>)"_s;
// With the answer table the style gains a print rule that breaks the page after each right_answers
// paragraph, so the table prints on its own sheet.
const QString TableStyle =
    uR"(<html><header><style>body {font-family: "Times New Roman"; margin: 10mm;} )"
    uR"(.answers {margin-left: 5mm; margin-top: -2em;} img {float: right;} )"
    uR"(@media print {.right_answers {page-break-after: always;}}</style></header><body>)"_s;
const QString ZoomTableStyle =
    uR"(<html><header><style>body {font-family: "Times New Roman"; margin: 10mm; zoom: 0.75;} )"
    uR"(.answers {margin-left: 5mm; margin-top: -2em;} img {float: right;} )"
    uR"(@media print {.right_answers {page-break-after: always;}}</style></header><body>)"_s;
// The table opens with a grey header row of four columns, because each body row holds two
// questions, each with its number and its letters.
const QString TableStart =
    uR"(<table border="1" cellspacing="0" width="100%" bordercolor="black"><tr bgcolor="#dbdbdb" height="15mm">)"
    uR"(<th>Вопрос</th><th>Ответ(ы)</th><th>Вопрос</th><th>Ответ(ы)</th></tr>)"_s;
const QString End = u"</body></html>"_s;

// A test from its document text; questions are {"qst":…,"type":…,"answers":[…]} objects.
std::unique_ptr<TTest> Test(const QString &AQuestions)
{
    // AQuestions is pasted in raw, so it must be comma-separated question objects or empty; an
    // empty string gives a test with no questions.
    return std::make_unique<TTest>(u"{\"title\":\"Т\",\"test\":["_s + AQuestions + u"]}"_s);
}

// An answers array; a '+' in front of a text marks the answer right.
QString Answers(const QStringList &ATexts)
{
    // Only one leading '+' is stripped, so "++a" becomes a right answer whose shown text is "+a";
    // the shuffle tests rely on this to find right answers in the page.
    QJsonArray answers;
    for (const QString &text : ATexts)
        answers.append(QJsonObject{{u"answer"_s, text.startsWith(u'+') ? text.mid(1) : text},
                                   {u"right"_s, text.startsWith(u'+')}});
    return QString::fromUtf8(QJsonDocument(answers).toJson(QJsonDocument::Compact));
}

QString Question(const QString &AText, const QStringList &AAnswers, TAnswersType AType = TAnswersType::Single)
{
    return u"{\"qst\":\"%1\",\"type\":%2,\"answers\":%3}"_s.arg(AText, QString::number(int(AType)),
                                                                Answers(AAnswers));
}

// A body row of the answer table up to its second question.
QString Row(int ANumber, const QString &ALetters)
{
    // The number cell here has no align attributes of its own, unlike the one in SecondCell, which
    // is why the table regex below makes them optional.
    return u"<tr align=\"center\" valign=\"center\"><td>%1</td><td align=\"center\" valign=\"center\">%2</td>"_s
        .arg(ANumber)
        .arg(ALetters);
}

// The second question of a body row, ending the row.
QString SecondCell(int ANumber, const QString &ALetters)
{
    // Used for the right half of a row; a row whose second half is empty is written out literally
    // by the cases as two bare cells.
    return u"<td align=\"center\" valign=\"center\">%1</td><td align=\"center\" valign=\"center\">%2</td></tr>"_s
        .arg(ANumber)
        .arg(ALetters);
}

QByteArray Png(const QImage &AImage)
{
    // The PNG bytes are encoded into memory through a QBuffer over the array, so the bytes can be
    // embedded in a test's text without touching the disk.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    AImage.save(&buffer, "PNG");
    return bytes;
}

QImage Gradient(int AWidth, int AHeight)
{
    // qRgb keeps only the low 8 bits of each channel, so x * 9 and y * 13 wrap past 255 instead of
    // clipping; the picture stays deterministic for any size.
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x)
            image.setPixel(x, y, qRgb(x * 9, y * 13, (x * y) % 256));
    return image;
}

// Pixels that PNG cannot shrink much: a picture whose text takes several pieces of a stream.
QImage Noise(int AWidth, int AHeight)
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    // A fixed start state makes the noise, and so the PNG and its Base64 text, the same on every
    // run.
    quint32 state = 12345;
    for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x) {
            // A linear congruential step; its upper 24 bits become the pixel, so neighbouring
            // pixels share little and PNG compression gains almost nothing.
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, state >> 8);
        }
    return image;
}

// A question with APng as its picture, in the test file's text form.
QString PictureQuestion(const QString &AText, const QByteArray &APng, const QStringList &AAnswers)
{
    // Base64 of the PNG is put in the "image" field as is; this question has no "type" key, so it
    // falls back to whatever the test's default type is.
    return u"{\"qst\":\"%1\",\"image\":\"%2\",\"answers\":%3}"_s.arg(
        AText, QString::fromLatin1(APng.toBase64()), Answers(AAnswers));
}

// The letters of the right answers of each question of a questions document, by number, found
// through the answer texts: the tests below give right answers texts that begin with '+'.
std::map<int, QString> RightLettersInQuestions(const QString &AHtml)
{
    std::map<int, QString> result;
    // The lazy group stops at the first </div>, so each match covers exactly one question's
    // answers; only questions whose text has no markup are matched.
    static const QRegularExpression question(
        uR"(<b>(\d+)\. [^<]*</b></p><br><div class="answers">(.*?)</div>)"_s);
    for (const auto &match : question.globalMatch(AHtml)) {
        QStringList letters;
        for (const QString &answer : match.captured(2).split(u"<br>"_s))
            if (answer.mid(1).startsWith(u") +"_s))
                letters << answer.left(1);
        // Letters are joined with ", " in answer order, the form the table uses, so the two maps
        // compare equal when they agree; a question with no right answer maps to an empty string.
        result[match.captured(1).toInt()] = letters.join(u", "_s);
    }
    return result;
}

// The numbers and letters of every filled table cell, by question number; empty cells have no
// digits and are skipped.
std::map<int, QString> RightLettersInTable(const QString &AHtml)
{
    std::map<int, QString> result;
    // The optional attribute group matches both the first cell of a row and the second, whose
    // number cell carries align and valign.
    static const QRegularExpression cell(uR"(<td(?: align="center" valign="center")?>(\d+)</td>)"
                                         uR"(<td align="center" valign="center">([^<]*)</td>)"_s);
    for (const auto &match : cell.globalMatch(AHtml))
        result[match.captured(1).toInt()] = match.captured(2);
    return result;
}

} // namespace

// Needed so TTableForm can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(TestHtml::TTableForm)

class TestTestHtml : public QObject
{
    Q_OBJECT

private slots:
    void emptyTest_data();
    void emptyTest();
    void questions_data();
    void questions();
    void pictureIsTheDocumentsPictureText();
    void changedPictureGetsNewText();
    void answersTable_data();
    void answersTable();
    void tableWithTheQuestions();
    void shuffledQuestionsAndTableAgree();
    void variantsDocument();
    void variantsAreShuffledApartAndReproducible();
    void answersFileName_data();
    void answersFileName();
    void exportWritesBothFiles();
    void failedAnswersFileLeavesBothAlone();
    void streamedDocumentIsTheString_data();
    void streamedDocumentIsTheString();
    void writeFailingMidwayLeavesTheOldFile();
};

void TestTestHtml::emptyTest_data()
{
    QTest::addColumn<bool>("zoom");
    QTest::addColumn<bool>("withTable");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("expected");

    // With the table but no questions the page still gets the right_answers paragraph and a table
    // holding only its header row.
    const QString table = u"<p class=\"right_answers\"></p>"_s + TableStart + u"</table>"_s;
    QTest::newRow("plain") << false << false << u"Контрольная"_s
                           << Style + u"<p align=\"center\"><b>Контрольная</b></p>"_s + End;
    // A null header leaves out the heading paragraph entirely rather than writing an empty bold
    // line.
    QTest::newRow("empty header") << false << false << QString() << Style + End;
    QTest::newRow("zoom") << true << false << QString() << ZoomStyle + End;
    QTest::newRow("table") << false << true << u"Т"_s
                           << TableStyle + u"<p align=\"center\"><b>Т</b></p>"_s + table + End;
    QTest::newRow("zoom and table") << true << true << QString() << ZoomTableStyle + table + End;
    // Line breaks of the header are whitespace in the page.
    QTest::newRow("two-line header") << false << false << u"7 «А»\nвариант 1"_s
                                     << Style + u"<p align=\"center\"><b>7 «А»\nвариант 1</b></p>"_s + End;
}

void TestTestHtml::emptyTest()
{
    QFETCH(bool, zoom);
    QFETCH(bool, withTable);
    QFETCH(QString, header);
    QFETCH(QString, expected);
    // A default-constructed test has no questions, so only the header and the optional table
    // remain.
    const TTest test;
    QCOMPARE(GetTestHtml(test, header, {.Zoom = zoom, .WithTable = withTable}), expected);
}

void TestTestHtml::questions_data()
{
    QTest::addColumn<QString>("questions");
    QTest::addColumn<QString>("body");

    QTest::newRow("no answers")
        << Question(u"Пусто"_s, {})
        << uR"(<p align="justify"><b>1. Пусто</b></p><br><div class="answers"></div>)"_s;
    QTest::newRow("three questions")
        << Question(u"Раз"_s, {u"+да"_s}) + u',' +
               Question(u"Два"_s, {u"x"_s, u"+y"_s}, TAnswersType::Multi) + u',' + Question(u"Три"_s, {})
        << uR"(<p align="justify"><b>1. Раз</b></p><br><div class="answers">а) да</div>)"
           uR"(<p align="justify"><b>2. Два</b></p><br><div class="answers">а) x<br>б) y</div>)"
           uR"(<p align="justify"><b>3. Три</b></p><br><div class="answers"></div>)"_s;
    // Question and answer text go into the page verbatim: '<', '&' and tags are not escaped, and
    // "&amp;" is not unescaped either.
    QTest::newRow("markup is not escaped")
        << Question(u"Верно ли, что 1 < 2 & 3 > 2? <i>Да</i>"_s, {u"a<b"_s, u"&amp;"_s})
        << uR"(<p align="justify"><b>1. Верно ли, что 1 < 2 & 3 > 2? <i>Да</i></b></p><br>)"
           uR"(<div class="answers">а) a<b<br>б) &amp;</div>)"_s;
    // An empty image string gives no img element, the same markup as a question without a picture.
    QTest::newRow("empty picture")
        << u"{\"qst\":\"Q\",\"image\":\"\",\"answers\":[]}"_s
        << uR"(<p align="justify"><b>1. Q</b></p><br><div class="answers"></div>)"_s;

    QStringList many;
    // 33 answers where the letter list has 31 entries: а to я without ё and й; answers 32 and 33
    // get no letter and read ") 32" and ") 33".
    for (int i = 1; i <= 33; ++i)
        many << QString::number(i);
    QString expected = uR"(<p align="justify"><b>1. Много</b></p><br><div class="answers">)"
                       uR"(а) 1<br>б) 2<br>в) 3<br>г) 4<br>д) 5<br>е) 6<br>ж) 7<br>з) 8<br>и) 9<br>к) 10<br>)"
                       uR"(л) 11<br>м) 12<br>н) 13<br>о) 14<br>п) 15<br>р) 16<br>с) 17<br>т) 18<br>у) 19<br>)"
                       uR"(ф) 20<br>х) 21<br>ц) 22<br>ч) 23<br>ш) 24<br>щ) 25<br>ъ) 26<br>ы) 27<br>ь) 28<br>)"
                       uR"(э) 29<br>ю) 30<br>я) 31<br>) 32<br>) 33</div>)"_s;
    QTest::newRow("past the 31st letter") << Question(u"Много"_s, many) << expected;
}

void TestTestHtml::questions()
{
    QFETCH(QString, questions);
    QFETCH(QString, body);
    const auto test = Test(questions);
    QCOMPARE(GetTestHtml(*test, QString()), Style + body + End);
}

// A picture read from a test is shown by the very PNG bytes the file held, in the file's text form.
void TestTestHtml::pictureIsTheDocumentsPictureText()
{
    const QByteArray png = Png(Gradient(40, 30));
    // A Base64 line holds 76 characters, which encode 57 bytes, so more than 171 PNG bytes
    // guarantee at least four lines of picture text.
    QVERIFY(png.size() > 57 * 3); // several lines
    const auto test = Test(u"{\"qst\":\"С рисунком\",\"image\":\"%1\",\"answers\":[]},"_s.arg(
                               QString::fromLatin1(png.toBase64())) +
                           Question(u"Без"_s, {u"+a"_s}));

    // The picture text is taken from the test's own serialized form, which the page is expected to
    // embed unchanged, line breaks included.
    const QString pictureText =
        QJsonDocument::fromJson(test->ToString().toUtf8()).object()[u"test"_s][0][u"image"_s].toString();
    QCOMPARE(BitmapToBase64((*test)[0]->Image()), pictureText);
    // The stored text decodes back to the very PNG bytes given, so no re-encoding of the image
    // happened on loading.
    QCOMPARE(QByteArray::fromBase64(pictureText.toLatin1()), png);
    const QStringList lines = pictureText.split(u"\r\n"_s);
    // The text is split at CRLF into 76-character lines; with a 40 by 30 gradient there are more
    // than three of them.
    QCOMPARE(lines.first().size(), 76);
    QVERIFY(lines.size() > 3);

    const QString expected = Style + uR"(<p align="justify"><img src="data:image/png;base64,)"_s +
                             pictureText +
                             uR"(" width="10%"/><b>1. С рисунком</b></p><br><div class="answers"></div>)"
                             uR"(<p align="justify"><b>2. Без</b></p><br><div class="answers">а) a</div>)"_s +
                             End;
    QCOMPARE(GetTestHtml(*test, QString()), expected);
    // Rendered again from what is remembered: the same text.
    QCOMPARE(GetTestHtml(*test, QString()), expected);
    // A null image gives an empty text, which is what makes a question without a picture produce
    // no img element.
    QVERIFY(BitmapToBase64(QImage()).isEmpty());

    // By address, the same document but for the picture's src; questions without one ask nothing.
    int asked = 0;
    // The callback counts its calls and returns an address built from the image's cache key, so
    // the expected page can be derived from it.
    const auto address = [&asked](const QImage &AImage) {
        ++asked;
        return u"examora-page:/picture/%1"_s.arg(AImage.cacheKey());
    };
    const QString byAddress = GetTestHtml(*test, QString(), {.PictureAddress = address});
    // Only the question with a picture asks for an address; the second question has none, so the
    // count is exactly 1.
    QCOMPARE(asked, 1);
    QCOMPARE(byAddress,
             QString(expected).replace(u"data:image/png;base64,"_s + pictureText,
                                       u"examora-page:/picture/%1"_s.arg((*test)[0]->Image().cacheKey())));
}

void TestTestHtml::changedPictureGetsNewText()
{
    // Base64 text for an image must follow its pixels: one pixel changed on the same QImage object
    // must give a different text.
    QImage image = Gradient(8, 8);
    const QString before = BitmapToBase64(image);
    image.setPixel(0, 0, qRgb(1, 2, 3));
    const QString after = BitmapToBase64(image);
    QVERIFY(after != before);
    // The new text decodes to the changed image once it is brought to the same 32-bit format, so
    // the PNG holds no stale pixels.
    QCOMPARE(QImage::fromData(QByteArray::fromBase64(after.toLatin1())).convertToFormat(QImage::Format_RGB32),
             image);
}

void TestTestHtml::answersTable_data()
{
    QTest::addColumn<QString>("questions");
    QTest::addColumn<TTableForm>("form");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("expected");

    // The standalone answers page has a shorter style: only the body rule, without the answers,
    // img and print rules of the questions page.
    const QString document = uR"(<html><header><style>body {font-family: "Times New Roman"; margin: 10mm;})"
                             uR"(</style></header><body>)"_s;
    // Multi with right answers 1 and 3 shows "а, в"; Single with the same right answers shows only
    // "в", the last right one.
    const QString multi = Question(u"M"_s, {u"+1"_s, u"2"_s, u"+3"_s}, TAnswersType::Multi);
    const QString single = Question(u"S"_s, {u"+1"_s, u"2"_s, u"+3"_s, u"4"_s});

    // An empty test still produces the header row and closes the table.
    QTest::newRow("empty test") << QString() << TTableForm::Fragment << u"Т"_s << TableStart + u"</table>"_s;
    // Three questions fill one full row and half of a second; the third has no right answer, so
    // its letter cell is empty, and the missing fourth question leaves two bare cells.
    QTest::newRow("three questions: last row with two empty cells")
        << multi + u',' + single + u',' + Question(u"none"_s, {u"a"_s, u"b"_s}) << TTableForm::Fragment
        << QString()
        << TableStart + Row(1, u"а, в"_s) + SecondCell(2, u"в"_s) + Row(3, QString()) +
               u"<td></td><td></td></tr></table>"_s;
    // Right answers at indexes 0, 30 and 31: the Multi question shows "а, я, " because the 32nd
    // answer has no letter, and the Single question picks that last one, leaving its cell empty.
    QStringList past(33, u"x"_s);
    past[0] = past[30] = past[31] = u"+x"_s;
    QTest::newRow("right answers past the 31st letter")
        << Question(u"M"_s, past, TAnswersType::Multi) + u',' + Question(u"S"_s, past) << TTableForm::Fragment
        << QString() << TableStart + Row(1, u"а, я, "_s) + SecondCell(2, QString()) + u"</table>"_s;
    // The Page form wraps the table in a full document with its own heading; the header's line
    // break is kept as is.
    QTest::newRow("document with header")
        << multi << TTableForm::Page << u"Ответы\n7 «Б»"_s
        << document + u"<p align=\"center\"><b>Ответы\n7 «Б»</b></p>"_s + TableStart + Row(1, u"а, в"_s) +
               u"<td></td><td></td></tr></table>"_s + End;
    QTest::newRow("document with empty header")
        << single << TTableForm::Page << QString()
        << document + TableStart + Row(1, u"в"_s) + u"<td></td><td></td></tr></table>"_s + End;
}

void TestTestHtml::answersTable()
{
    QFETCH(QString, questions);
    QFETCH(TTableForm, form);
    QFETCH(QString, header);
    QFETCH(QString, expected);
    const auto test = Test(questions);
    QCOMPARE(GetAnswersTableHtml(*test, header, form), expected);
}

void TestTestHtml::tableWithTheQuestions()
{
    // With both options the right_answers paragraph sits between the questions and the table, so
    // printing breaks the page before the table.
    const auto test = Test(Question(u"Q"_s, {u"a"_s, u"+b"_s}));
    const QString expected =
        ZoomTableStyle + u"<p align=\"center\"><b>H</b></p>"_s +
        uR"(<p align="justify"><b>1. Q</b></p><br><div class="answers">а) a<br>б) b</div>)"
        uR"(<p class="right_answers"></p>)"_s +
        TableStart + Row(1, u"б"_s) + u"<td></td><td></td></tr></table>"_s + End;
    QCOMPARE(GetTestHtml(*test, u"H"_s, {.Zoom = true, .WithTable = true}), expected);
}

void TestTestHtml::shuffledQuestionsAndTableAgree()
{
    QStringList questions;
    for (int i = 0; i < 12; ++i)
        questions << Question(u"q%1"_s.arg(i), {u"++a"_s, u"b"_s, u"++c"_s, u"d"_s, u"e"_s},
                              TAnswersType::Multi);
    // Each answer set is a, c right out of five, so before shuffling every question reads "а, в"
    // and the any_of check below can tell that answers moved.
    const auto original = Test(questions.join(u','));
    TTest shuffled;
    // The shuffle works on a copy, so the original stays available to show that the page changed.
    shuffled.Assign(*original);
    // Seeding the shared random source before shuffling makes the order the same on every run.
    SharedRandom().seed(20240305);
    // The check at the end expects answers reordered within questions, not only questions
    // reordered.
    shuffled.ShuffleQuestions(true);

    const QString html = GetTestHtml(shuffled, QString(), {.WithTable = true});
    QVERIFY(html != GetTestHtml(*original, QString(), {.WithTable = true}));
    const std::map<int, QString> inQuestions = RightLettersInQuestions(html);
    QCOMPARE(inQuestions.size(), size_t(12));
    // Matching only from the table onward keeps the cell regex away from the questions part of the
    // page.
    QCOMPARE(RightLettersInTable(html.mid(html.indexOf(u"<table"_s))), inQuestions);
    // The answers moved too: some right answer is no longer а or в.
    QVERIFY(std::any_of(inQuestions.begin(), inQuestions.end(),
                        [](const auto &AEntry) { return AEntry.second != u"а, в"_s; }));
}

void TestTestHtml::variantsDocument()
{
    // One question with one answer reads the same in every order.
    const auto test = Test(Question(u"Q"_s, {u"+a"_s}));
    // With a single answer every shuffle yields the same markup, so the variants page can be
    // compared exactly.
    const QString question = uR"(<p align="justify"><b>1. Q</b></p><br><div class="answers">а) a</div>)"_s;
    const QString table = TableStart + Row(1, u"а"_s) + u"<td></td><td></td></tr></table>"_s;
    const QString pageBreak = u"<p class=\"right_answers\"></p>"_s;
    const QString first = u"<p align=\"center\"><b>Контрольная<br>Вариант 1</b></p>"_s;
    const QString second = u"<p align=\"center\"><b>Контрольная<br>Вариант 2</b></p>"_s;

    // Each variant is its heading and questions, a break, then with the table the same heading and
    // its table; variants are separated by the break paragraph and the last one has none after it.
    QCOMPARE(GetVariantsHtml(*test, u"Контрольная"_s, 2, {.WithTable = true}),
             TableStyle + first + question + pageBreak + first + table + pageBreak + second + question +
                 pageBreak + second + table + End);
    // Without the table each variant is only heading and questions, yet the page still uses the
    // table style so the break paragraphs take effect; a null header leaves just "Вариант N".
    QCOMPARE(GetVariantsHtml(*test, QString(), 2, {}),
             TableStyle + u"<p align=\"center\"><b>Вариант 1</b></p>"_s + question + pageBreak +
                 u"<p align=\"center\"><b>Вариант 2</b></p>"_s + question + End);
}

void TestTestHtml::variantsAreShuffledApartAndReproducible()
{
    QStringList questions;
    for (int i = 0; i < 10; ++i)
        questions << Question(u"q%1"_s.arg(i), {u"++a"_s, u"b"_s, u"c"_s, u"++d"_s}, TAnswersType::Multi);
    const auto test = Test(questions.join(u','));

    const TOptions withTable{.WithTable = true};
    // The last argument seeds the shuffling, so the same seed gives the same page and another seed
    // a different one.
    const QString html = GetVariantsHtml(*test, u"Т"_s, 3, withTable, 7u);
    QCOMPARE(GetVariantsHtml(*test, u"Т"_s, 3, withTable, 7u), html);
    QVERIFY(GetVariantsHtml(*test, u"Т"_s, 3, withTable, 8u) != html);

    // Page by page: questions of a copy, then its table, each table agreeing with its copy.
    const QStringList pages = html.split(u"<p class=\"right_answers\"></p>"_s);
    QCOMPARE(pages.size(), 6);
    QSet<QString> orders;
    for (int k = 0; k < 3; ++k) {
        const QString heading = u"<p align=\"center\"><b>Т<br>Вариант %1</b></p>"_s.arg(k + 1);
        QVERIFY(pages[2 * k].contains(heading));
        // Each table piece starts straight after the break with the variant's heading and the
        // table, with no questions in between.
        QVERIFY(pages[2 * k + 1].startsWith(heading + u"<table"_s));
        const std::map<int, QString> letters = RightLettersInQuestions(pages[2 * k]);
        QCOMPARE(letters.size(), size_t(10));
        QCOMPARE(RightLettersInTable(pages[2 * k + 1]), letters);
        // Only the questions after the heading are kept, so the headings, which differ anyway, do
        // not make the orders look distinct.
        orders << pages[2 * k].mid(heading.size() + pages[2 * k].indexOf(heading));
    }
    // All three variants must order their questions differently, not merely differ in their
    // headings.
    QCOMPARE(orders.size(), 3);
}

void TestTestHtml::answersFileName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");
    // " (ответы)" goes before the last extension of the file name; dots in folder names are not
    // taken as an extension.
    QTest::newRow("html") << u"/tmp/Тесты/Дроби.html"_s << u"/tmp/Тесты/Дроби (ответы).html"_s;
    QTest::newRow("no extension") << u"/tmp/Тесты/Дроби"_s << u"/tmp/Тесты/Дроби (ответы)"_s;
    QTest::newRow("dot in the folder only") << u"out.d/Дроби"_s << u"out.d/Дроби (ответы)"_s;
    QTest::newRow("last extension") << u"Дроби.v2.htm"_s << u"Дроби.v2 (ответы).htm"_s;
    // A name that is only an extension keeps it, leaving an empty stem before the suffix.
    QTest::newRow("name is an extension") << u"dir/.html"_s << u"dir/ (ответы).html"_s;
}

void TestTestHtml::answersFileName()
{
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    QCOMPARE(AnswersFileName(fileName), expected);
}

void TestTestHtml::exportWritesBothFiles()
{
    QTemporaryDir dir;
    const auto test = Test(Question(u"Q"_s, {u"+a"_s}));
    const QString fileName = dir.filePath(u"Тест.html"_s);
    // File mode writes the questions page without a table and the answers as a separate Page-form
    // document under the derived name.
    QVERIFY(ExportTestHtml(*test, u"Заголовок"_s, TAnswersTable::File, fileName));

    // Both files start with the UTF-8 byte order mark, followed by exactly the strings the preview
    // functions return.
    const QByteArray bom("\xEF\xBB\xBF");
    QCOMPARE(TestFiles::ReadAll(fileName), bom + GetTestHtml(*test, u"Заголовок"_s).toUtf8());
    QCOMPARE(TestFiles::ReadAll(dir.filePath(u"Тест (ответы).html"_s)),
             bom + GetAnswersTableHtml(*test, u"Заголовок"_s, TTableForm::Page).toUtf8());
    // Hidden files are listed too, so a temporary file left behind by the writing would make the
    // count more than two.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestTestHtml::failedAnswersFileLeavesBothAlone()
{
    QTemporaryDir dir;
    const auto test = Test(Question(u"Q"_s, {u"+a"_s}));
    const QString fileName = dir.filePath(u"Тест.html"_s);
    const QString answersFile = dir.filePath(u"Тест (ответы).html"_s);
    // The questions file exists beforehand so that it can be checked it was not replaced.
    QVERIFY(TestFiles::WriteAll(fileName, "previous"));
    // A folder with the answers file's name makes writing that file fail.
    QVERIFY(QDir().mkdir(answersFile));

    QString failedFile;
    QString reason;
    // The export reports which file failed and why through the two out parameters.
    QVERIFY(!ExportTestHtml(*test, QString(), TAnswersTable::File, fileName, &failedFile, &reason));
    QCOMPARE(failedFile, answersFile);
    QVERIFY2(reason.contains(u"папка"_s), qPrintable(reason));
    // The answers file failing means the questions file keeps its earlier contents too; neither
    // file is written.
    QCOMPARE(TestFiles::ReadAll(fileName), QByteArray("previous"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Тест.html"_s});
}

void TestTestHtml::streamedDocumentIsTheString_data()
{
    QTest::addColumn<QString>("questions");
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("zoom");
    QTest::addColumn<bool>("withTable");

    const QString cyrillic =
        Question(u"Сколько будет дважды два?"_s, {u"три"_s, u"+четыре"_s}) + u',' +
        Question(u"Ёж — это…"_s, {u"+зверь"_s, u"+ёжик"_s, u"птица"_s}, TAnswersType::Multi);
    // The doubled escapes are JSON escapes, so the test holds literal quotes; markup and entities
    // go through unescaped.
    const QString special = Question(u"1 < 2 & 3 > 2? \\\"кавычки\\\" и 'апострофы' <i>курсив</i>"_s,
                                     {u"+&amp; &lt;"_s, u"a<b"_s});
    // Each lone half of a pair becomes '?' in toUtf8; a piece of the stream must not change that.
    const QString halves = Question(u"\\ud83d конец"_s, {u"+\\ude00 начало"_s, u"вся пара \\ud83d\\ude00"_s});
    // About 1.9 MiB of Base64: the page reaches the sink in several pieces.
    const QString photo = PictureQuestion(u"Что на фото?"_s, Png(Noise(700, 700)), {u"+шум"_s, u"тишина"_s}) +
                          u',' + Question(u"Без фото"_s, {u"+да"_s});
    // A small picture gives a page short enough to reach the sink in one piece, unlike the photo
    // case.
    const QString small = PictureQuestion(u"Рисунок"_s, Png(Gradient(40, 30)), {u"+a"_s});

    const struct
    {
        const char *Name;
        QString Questions;
        QString Header;
    } tests[] = {{"cyrillic", cyrillic, u"Контрольная «7 А»"_s},
                 {"special characters", special, u"<i>Заголовок</i> & \"кавычки\""_s},
                 {"lone surrogates", halves, u"Заголовок "_s + QChar(0xD83D)},
                 {"photo", photo, u"Фото"_s},
                 {"small picture, no header", small, QString()},
                 {"empty test", QString(), u"Пусто"_s}};
    // Six tests in every combination of zoom and table make 24 rows.
    for (const auto &test : tests)
        for (const bool zoom : {false, true})
            for (const bool withTable : {false, true})
                QTest::addRow("%s%s%s", test.Name, zoom ? ", zoom" : "", withTable ? ", table" : "")
                    << test.Questions << test.Header << zoom << withTable;
}

// What the export writes is the string the preview and the printer get, as UTF-8; the pictures
// are the test file's own picture texts however they were cut into pieces.
void TestTestHtml::streamedDocumentIsTheString()
{
    QFETCH(QString, questions);
    QFETCH(QString, header);
    QFETCH(bool, zoom);
    QFETCH(bool, withTable);
    const auto test = Test(questions);
    const TOptions options{.Zoom = zoom, .WithTable = withTable};
    const QString html = GetTestHtml(*test, header, options);

    QByteArray streamed;
    int pieces = 0;
    // The sink may be called any number of times; joined together the pieces must equal the UTF-8
    // form of the string version.
    WriteTestHtml(*test, header, options, [&](QByteArrayView ABytes) {
        streamed += ABytes;
        ++pieces;
    });
    QCOMPARE(streamed, html.toUtf8());

    const QJsonArray stored =
        QJsonDocument::fromJson(test->ToString().toUtf8()).object()[u"test"_s].toArray();
    qsizetype pictureChars = 0;
    for (const QJsonValue &question : stored) {
        const QString picture = question[u"image"_s].toString();
        // A picture's stored text appears in the page right after "base64," exactly when the
        // question has one, whatever pieces the stream used.
        QVERIFY(html.contains(u"base64,"_s + picture + u"\" width"_s) == !picture.isEmpty());
        pictureChars += picture.size();
    }
    // More than 1 MiB of picture text must have been streamed in more than one piece; the count is
    // printed if not.
    if (pictureChars > (qsizetype(1) << 20))
        QVERIFY2(pieces > 1, qPrintable(QString::number(pieces)));

    // The export takes no zoom setting, so its file can only be compared with the page made
    // without zoom.
    if (zoom)
        return;
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"Тест.html"_s);
    // Inline puts the table in the same file, matching the WithTable page; None matches the page
    // without it.
    QVERIFY(ExportTestHtml(*test, header, withTable ? TAnswersTable::Inline : TAnswersTable::None, fileName));
    QCOMPARE(TestFiles::ReadAll(fileName), QByteArray("\xEF\xBB\xBF") + html.toUtf8());
}

// A disk that fills up half-way through the page: the old file stays, nothing is left beside it,
// and the reason is the one any file write gives.
void TestTestHtml::writeFailingMidwayLeavesTheOldFile()
{
#ifdef Q_OS_LINUX
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"Тест.html"_s);
    QVERIFY(TestFiles::WriteAll(fileName, "previous"));
    // The noise picture makes the page far larger than the 256 KiB limit set below, so the write
    // fails partway.
    const auto test = Test(PictureQuestion(u"Фото"_s, Png(Noise(700, 700)), {u"+a"_s}));

    // A file may grow to 256 KiB; past that a write fails with EFBIG instead of a signal.
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // Ignoring SIGXFSZ makes a write past the limit return EFBIG instead of ending the test
    // process.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 256 * 1024;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);
    QString failedFile;
    QString reason;
    const bool written =
        ExportTestHtml(*test, QString(), TAnswersTable::None, fileName, &failedFile, &reason);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);

    QVERIFY(!written);
    QCOMPARE(failedFile, fileName);
    // The failure text is the same one any file write gives for EFBIG, not a message specific to
    // streaming.
    QCOMPARE(reason, WriteFailureReason(fileName, EFBIG));
    // The old contents survive, so the export does not write the page into the final file
    // directly.
    QCOMPARE(TestFiles::ReadAll(fileName), QByteArray("previous"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Тест.html"_s});
#else
    QSKIP("the file size limit is Linux's");
#endif
}

// Runs every private slot in declaration order, each data-driven slot once per row of its _data
// function.
QTEST_GUILESS_MAIN(TestTestHtml)
#include "tst_testhtml.moc"
