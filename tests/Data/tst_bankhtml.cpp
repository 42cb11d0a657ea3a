// Hostile HTML in question banks: code, preformatted text, tables, CSS lengths, fonts, nested
// lists, entities, ten thousand nested tags. Read without any GUI application, as examora-cli,
// the server and the fuzzers read it: no crash, and the text is kept.

#include "BankCheck.h"
#include "Data/Banks/AikenFormat.h"
#include "Data/Banks/GiftFormat.h"
#include "Data/Banks/HtmlText.h"
#include "Data/Banks/MoodleXmlFormat.h"
#include "Data/Model/Testing.h"

#include <QGuiApplication>
#include <QTest>

using namespace Qt::StringLiterals;
using BankCheck::Items;

namespace {

QString Repeated(const QString &AText, int ACount)
{
    return AText.repeated(ACount);
}

// GIFT's special characters escaped, line breaks as "\n".
QString GiftEscaped(const QString &AText)
{
    QString text;
    for (const QChar c : AText) {
        if (c == u'\n') {
            text += u"\\n"_s;
            continue;
        }
        if (QStringView(u"~=#{}:\\").contains(c))
            text += u'\\';
        text += c;
    }
    return text;
}

} // namespace

class TestBankHtml : public QObject
{
    Q_OBJECT

private slots:
    void noGuiApplication();
    void plainText_data();
    void plainText();
    void inEveryReader_data() { plainText_data(); }
    void inEveryReader();
    void cutsLongHtml();
    void nothingOutsideIsRead();
};

void TestBankHtml::noGuiApplication()
{
    QVERIFY(QCoreApplication::instance());
    QVERIFY(!qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
}

void TestBankHtml::plainText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    QTest::newRow("code") << u"What does <code>print(1)</code> output?"_s << u"What does print(1) output?"_s;
    QTest::newRow("tt, kbd, samp, var")
        << u"<tt>ls</tt> <kbd>Ctrl</kbd>+<kbd>C</kbd>, <samp>ok</samp> <var>x</var>"_s
        << u"ls Ctrl+C, ok x"_s;
    QTest::newRow("pre keeps its spaces")
        << u"<p>Код:</p><pre>  a  =  1\n  b = 2</pre>после"_s << u"Код:\n  a  =  1\n  b = 2\nпосле"_s;
    QTest::newRow("table") << u"<table><tr><th>x</th><th>y</th></tr><tr><td>1</td><td>2</td></tr></table>"_s
                           << u"x y\n1 2"_s;
    QTest::newRow("em, rem and % lengths")
        << u"<p style=\"margin: 0 .5em\">а <img src=\"a.png\" style=\"width: 12em; height: "
           u"3rem; max-width: 100%\"> б</p><div style=\"padding: 1.5em 2rem; width: 50%\">в</div>"_s
        << u"а б\nв"_s;
    QTest::newRow("fonts") << u"<font face=\"Arial\" size=\"+2\" color=\"red\"><span style=\"font: italic bold "
                              u"1.5em/2 'Times New Roman'; font-size: 120%\">текст</span></font>"_s
                           << u"текст"_s;
    QTest::newRow("nested lists") << u"<ul><li>a<ol><li>b</li><li>c</li></ol></li><li>d</li></ul>"_s
                                  << u"• a\n  1. b\n  2. c\n• d"_s;
    QTest::newRow("entities") << u"&lt;&gt;&amp;&quot;&#39;&#8212;&mdash;&nbsp;&copy;&unknown; x"_s
                              << u"<>&\"'—— ©&unknown; x"_s;
    QTest::newRow("line breaks and paragraphs")
        << u"<p>один</p><p>два<br>три<BR/>четыре</p>\n\n  <h3>пять</h3>"_s
        << u"один\nдва\nтри\nчетыре\nпять"_s;
    QTest::newRow("script and style dropped")
        << u"<style>p { font-size: 2em }</style><script>alert(1)</script>текст<!-- note -->"_s << u"текст"_s;
    QTest::newRow("broken markup") << u"<p>a<b>b<i>c</p>d</b></div></span>"_s << u"abc\nd"_s;
    QTest::newRow("a meta of another encoding")
        << u"<meta charset=\"koi8-r\"><p>Привет</p>"_s << u"Привет"_s;
    QTest::newRow("10000 nested inline tags")
        << Repeated(u"<b>"_s, 10000) + u"глубоко"_s + Repeated(u"</b>"_s, 10000) + u" после"_s
        << u"глубоко после"_s;
    QTest::newRow("10000 nested blocks")
        << Repeated(u"<div style=\"margin-left: 1em\">"_s, 10000) + u"глубоко"_s + Repeated(u"</div>"_s, 10000) +
               u"после"_s
        << u"глубоко\nпосле"_s;
    QTest::newRow("10000 nested spans, never closed")
        << Repeated(u"<span style=\"font-size: 1.1em\">"_s, 10000) + u"текст"_s << u"текст"_s;
    QTest::newRow("10000 nested lists")
        << Repeated(u"<ul><li>"_s, 10000) + u"x"_s << u"x"_s;
}

void TestBankHtml::plainText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(HtmlText::ToPlain(html), text.trimmed());
}

// The same HTML as a question's text in GIFT and Moodle XML, and as Aiken's plain text.
void TestBankHtml::inEveryReader()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    const QString expected = text.trimmed();

    TTest gift;
    TImportReport giftReport;
    GiftFormat::Read(u"[html]"_s + GiftEscaped(html) + u" {=[html]<code>a</code> ~b}"_s, gift, giftReport);
    QCOMPARE(gift.Count(), 1);
    QCOMPARE(gift[0]->Question(), expected);
    QCOMPARE(BankCheck::Line(*gift[0]).section(u'|', -2), u"+a|-b"_s);
    QCOMPARE(Items(giftReport), QStringList());

    TTest xml;
    TImportReport xmlReport;
    QString error;
    const QString quiz = u"<quiz><question type=\"multichoice\"><questiontext format=\"html\"><text><![CDATA["_s +
                         html +
                         u"]]></text></questiontext><answer fraction=\"100\"><text><![CDATA[<pre>a</pre>]]></text>"
                         u"</answer><answer fraction=\"0\"><text>b</text></answer></question></quiz>"_s;
    QVERIFY2(MoodleXmlFormat::Read(quiz.toUtf8(), xml, xmlReport, &error), qPrintable(error));
    QCOMPARE(xml.Count(), 1);
    QCOMPARE(xml[0]->Question(), expected);
    QCOMPARE(Items(xmlReport), QStringList());

    // Aiken has no markup: the text stays as written.
    const QString line = QString(html).replace(u'\n', u' ').trimmed();
    TTest aiken;
    TImportReport aikenReport;
    AikenFormat::Read(line + u"\nA) <b>a</b>\nB) b\nANSWER: A\n"_s, aiken, aikenReport);
    QCOMPARE(aiken.Count(), 1);
    QCOMPARE(aiken[0]->Question(), line);
    QCOMPARE(Items(aikenReport), QStringList());
}

void TestBankHtml::cutsLongHtml()
{
    bool cut = false;
    const QString html = Repeated(u"<p>абв</p>"_s, int(HtmlText::MaxHtmlChars / 10 + 10));
    const QString text = HtmlText::ToPlain(html, &cut);
    QVERIFY(cut);
    QVERIFY(text.startsWith(u"абв\nабв\n"_s));
    QVERIFY(!HtmlText::ToPlain(u"<p>абв</p>"_s, &cut).isEmpty());
    QVERIFY(!cut);
    QCOMPARE(HtmlText::ToPlain(QString()), QString());
    QCOMPARE(HtmlText::ToPlain(u"a\0b<\0p>c"_s), u"ab\nc"_s);
}

// Entities of the file's own, outside files and addresses are never read.
void TestBankHtml::nothingOutsideIsRead()
{
    QCOMPARE(HtmlText::ToPlain(u"<!DOCTYPE html SYSTEM \"file:///etc/passwd\"><p>x</p>"_s), u"x"_s);
    const QString entity =
        HtmlText::ToPlain(u"<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><p>&e;x</p>"_s);
    QVERIFY2(!entity.contains(u"root:"_s), qPrintable(entity));
    QVERIFY(entity.endsWith(u"&e;x"_s));
    QCOMPARE(HtmlText::ToPlain(u"<link rel=\"stylesheet\" href=\"file:///etc/passwd\"><img "
                               u"src=\"file:///etc/passwd\"><iframe src=\"file:///etc/passwd\"></iframe>y"_s),
             u"y"_s);
}

QTEST_GUILESS_MAIN(TestBankHtml)
#include "tst_bankhtml.moc"
