// Moodle XML: questions with their pictures, the types and parts that do not go across, and
// files that are no Moodle XML at all.

#include "BankCheck.h"
#include "Data/Banks/MoodleXmlFormat.h"
#include "Data/Model/Testing.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;
using BankCheck::Items;
using BankCheck::Lines;

namespace {

// A 24x16 gradient. x*10 reaches 230 and y*15 reaches 225, so every channel stays within 0..255,
// and the size can be checked after any re-encoding.
QImage Picture()
{
    QImage image(24, 16, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 10, y * 15, 128));
    return image;
}

// Encoded as JPEG at quality 90, so the bank carries a lossy picture that the reader must decode
// and store.
QByteArray Jpeg()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Picture().save(&buffer, "JPEG", 90);
    return bytes;
}

// A bank as Moodle exports one, with a JPEG in the first question's text.
QByteArray Bank()
{
    return uR"(<?xml version="1.0" encoding="UTF-8"?>
<quiz>
  <question type="category"><category><text>$course$/top/География</text></category></question>
  <question type="multichoice">
    <name><text>Фото</text></name>
    <questiontext format="html">
      <text><![CDATA[<p>Что на <b>фото</b>?</p><p><img src="@@PLUGINFILE@@/my%20photo.jpg" alt="x"></p>]]></text>
      <file name="my photo.jpg" path="/" encoding="base64">%1</file>
    </questiontext>
    <generalfeedback format="html"><text>Общий отзыв</text></generalfeedback>
    <single>true</single>
    <answer fraction="100" format="html"><text>Кот &amp; пёс</text><feedback format="html"><text>Да</text></feedback></answer>
    <answer fraction="0" format="html"><text><![CDATA[<p>Собака</p>]]></text></answer>
  </question>
  <question type="multichoice">
    <questiontext format="plain_text"><text>Простые &lt;числа&gt;</text></questiontext>
    <single>false</single>
    <answer fraction="50"><text>2</text></answer>
    <answer fraction="50"><text>3</text></answer>
    <answer fraction="-100"><text>4</text></answer>
  </question>
  <question type="truefalse">
    <questiontext format="html"><text>Вода мокрая</text></questiontext>
    <answer fraction="100"><text>true</text></answer>
    <answer fraction="0"><text>false</text></answer>
  </question>
  <question type="essay">
    <questiontext format="html"><text>Эссе</text></questiontext>
  </question>
  <question type="multichoice">
    <questiontext format="html"><text>С картинкой в ответе</text></questiontext>
    <answer fraction="100" format="html"><text><![CDATA[<img src="@@PLUGINFILE@@/a.png">А]]></text><file name="a.png" encoding="base64">AAAA</file></answer>
    <answer fraction="0"><text>Б</text></answer>
  </question>
</quiz>
)"_s.arg(QString::fromLatin1(Jpeg().toBase64()))
        .toUtf8();
}

} // namespace

class TestMoodleXml : public QObject
{
    Q_OBJECT

private slots:
    void readsBank();
    void namesTypesInRussian();
    void pictureOnlyQuestionReadsBack();
    void refuses_data();
    void refuses();
    void writes();
    void roundTrip();
};

void TestMoodleXml::readsBank()
{
    TTest test;
    TImportReport report;
    QString error;
    QVERIFY2(MoodleXmlFormat::Read(Bank(), test, report, &error), qPrintable(error));
    // Markup and entities are removed from question and answer text, and true/false becomes a
    // single-choice question with Верно and Неверно. Answers with a positive fraction are right:
    // 50 and 50 right, -100 wrong.
    QCOMPARE(Lines(test),
             QStringList({u"S|Что на фото?|+Кот & пёс|-Собака"_s, u"M|Простые <числа>|+2|+3|-4"_s,
                          u"S|Вода мокрая|+Верно|-Неверно"_s, u"S|С картинкой в ответе|+А|-Б"_s}));
    // Items are keyed by the XML line where the question starts. The answer whose picture is
    // dropped keeps its text А.
    QCOMPARE(Items(report), QStringList({u"27: эссе не переносится"_s,
                                         u"30: картинка в ответе «А» не перенесена"_s}));
    QVERIFY(test[0]->HasImage());
    QCOMPARE(test[0]->ImageSize(), QSize(24, 16));
    // The JPEG from the file is stored as PNG, as the PNG signature shows.
    QVERIFY(test[0]->ImagePng().startsWith("\x89PNG"));
    QVERIFY(!test[1]->HasImage());
    // Parts dropped without losing a question are only counted in the summary: one category, one
    // general feedback and one answer feedback.
    QVERIFY(report.ImportSummary().endsWith(
        u"Категории не перенесены: 1\nОбщие отзывы к вопросам не перенесены: 1\n"
        u"Отзывы к ответам не перенесены: 1"_s));
}

// Every type left out is named as Moodle's Russian interface names it; a question that is only
// a picture, an empty answer, code and preformatted text come through.
void TestMoodleXml::namesTypesInRussian()
{
    TTest test;
    TImportReport report;
    QString error;
    // The fixture folder comes from EXAMORA_FIXTURES. Because TBankFormat::Unknown is passed,
    // BankFile::Read must recognise the format from the file itself.
    const QString file = qEnvironmentVariable("EXAMORA_FIXTURES") + u"/banks/types.xml"_s;
    QVERIFY2(BankFile::Read(file, TBankFormat::Unknown, test, report, &error), qPrintable(error));
    QCOMPARE(Lines(test), QStringList({u"S||+Синий|-Красный"_s,
                                       u"S|Что выведет print(1)?\nx  =  1\nprint(x)\na b|+1|-x"_s}));
    QVERIFY(test[0]->HasImage());
    QCOMPARE(report.ImportSummary(), u"Импортировано вопросов: 2. Пропущено: 6\n"
                                     u"строка 3: эссе не переносится\n"
                                     u"строка 6: числовой ответ не переносится\n"
                                     u"строка 10: вопрос на соответствие не переносится\n"
                                     u"строка 13: вопрос с коротким ответом не переносится\n"
                                     u"строка 17: описание (текст без вопроса) не переносится\n"
                                     u"строка 20: вопрос с вложенными ответами (Cloze) не переносится\n"
                                     u"строка 32: пустой ответ не перенесён"_s);
    // Types absent from the fixture still get a name, and an unknown type is quoted by its own
    // identifier.
    QCOMPARE(NotCarriedReason(u"ddwtos"_s), u"вопрос на перетаскивание в текст не переносится"_s);
    QCOMPARE(NotCarriedReason(u"mytype"_s), u"вопрос неизвестного типа «mytype» не переносится"_s);
}

void TestMoodleXml::pictureOnlyQuestionReadsBack()
{
    TTest test;
    auto question = std::make_unique<TQuestion>();
    question->Answers().Add(std::make_unique<TAnswer>(u"да"_s, true));
    question->Answers().Add(std::make_unique<TAnswer>(u"нет"_s, false));
    // The question has no text, so the picture is all it carries. It must come back with an empty
    // text field and the picture, with nothing skipped.
    question->SetImage(Picture());
    test.Add(std::move(question));
    TImportReport written;
    const QByteArray xml = MoodleXmlFormat::Write(test, written);
    TTest back;
    TImportReport read;
    QString error;
    QVERIFY2(MoodleXmlFormat::Read(xml, back, read, &error), qPrintable(error));
    QCOMPARE(Lines(back), QStringList{u"S||+да|-нет"_s});
    QVERIFY(back[0]->HasImage());
    QCOMPARE(read.ImportSummary(), u"Импортировано вопросов: 1. Пропущено: 0"_s);
}

void TestMoodleXml::refuses_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("error");
    QTest::newRow("not a quiz") << "<html><body/></html>"_ba
                                << u"это не файл Moodle XML: нет элемента <quiz>"_s;
    QTest::newRow("broken") << "<quiz><question type=\"multichoice\">"_ba
                            << u"ошибка в записи XML (строка 1): файл обрывается до конца документа"_s;
    QTest::newRow("tags crossed") << "<quiz><question></quiz>"_ba
                                  << u"ошибка в записи XML (строка 1): нарушены правила записи XML "
                                     u"(незакрытый или лишний тег, недопустимый символ)"_s;
    // Any DTD is refused, whether it declares entities inline or points to an outside file.
    QTest::newRow("entities of its own")
        << "<?xml version=\"1.0\"?><!DOCTYPE quiz [<!ENTITY a \"aaaaaaaaaa\">]>"
           "<quiz>&a;</quiz>"_ba
        << u"в файле есть объявление DTD, а такие файлы не читаются"_s;
    QTest::newRow("outside entity") << "<!DOCTYPE quiz SYSTEM \"file:///etc/passwd\"><quiz/>"_ba
                                    << u"в файле есть объявление DTD, а такие файлы не читаются"_s;
}

void TestMoodleXml::refuses()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, error);
    TTest test;
    TImportReport report;
    QString reason;
    QVERIFY(!MoodleXmlFormat::Read(xml, test, report, &reason));
    QCOMPARE(reason, error);
}

void TestMoodleXml::writes()
{
    TTest test;
    // Shuffle is set on the test, and the writer must carry it into the question as
    // shuffleanswers.
    test.SetShuffle(true);
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(u"Три  верных\nиз <пяти>"_s);
    question->SetAnswersType(TAnswersType::Multi);
    // Five answers, of which the first three are right.
    for (int i = 0; i < 5; ++i)
        question->Answers().Add(std::make_unique<TAnswer>(u"ответ %1"_s.arg(i), i < 3));
    question->SetImage(Picture());
    test.Add(std::move(question));
    TImportReport report;
    const QByteArray xml = MoodleXmlFormat::Write(test, report);
    QVERIFY(report.Complete());

    QXmlStreamReader reader(xml);
    QStringList fractions;
    QString questionText;
    QByteArray picture;
    QMap<QString, QString> simple;
    // After questiontext is seen, the first following text element is taken as the question HTML.
    // readElementText returns it with XML escapes decoded.
    bool inQuestionText = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = reader.name().toString();
        if (name == u"answer"_s)
            fractions << reader.attributes().value(u"fraction"_s).toString();
        else if (name == u"file"_s)
            picture = QByteArray::fromBase64(reader.readElementText().toLatin1());
        else if (name == u"questiontext"_s)
            inQuestionText = true;
        else if (name == u"text"_s && inQuestionText && questionText.isEmpty())
            questionText = reader.readElementText();
        else if (QStringList{u"single"_s, u"shuffleanswers"_s, u"answernumbering"_s}.contains(name))
            simple[name] = reader.readElementText();
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // Right answers share 100, so 100/3 is written with five decimals as 33.33333. Wrong ones
    // share -100 at -50 each.
    QCOMPARE(fractions, QStringList({u"33.33333"_s, u"33.33333"_s, u"33.33333"_s, u"-50"_s, u"-50"_s}));
    QCOMPARE(simple.value(u"single"_s), u"false"_s);
    QCOMPARE(simple.value(u"shuffleanswers"_s), u"true"_s);
    QCOMPARE(simple.value(u"answernumbering"_s), u"abc"_s);
    QCOMPARE(QImage::fromData(picture).size(), QSize(24, 16));
    // The picture is written as a file named picture1.png and referenced from the question HTML
    // through @@PLUGINFILE@@.
    QVERIFY(questionText.contains(u"<img src=\"@@PLUGINFILE@@/picture1.png\""_s));
    // Even after XML decoding the text holds &lt;пяти&gt;, so the plain question's < and > are
    // escaped as HTML inside the XML text.
    QVERIFY(questionText.contains(u"&lt;пяти&gt;"_s));
    QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

void TestMoodleXml::roundTrip()
{
    QTemporaryDir folder;
    TTest original;
    // Uses the same S|text|+right|-wrong form that Lines produces. & and <Ко>, a doubled space and
    // a newline must survive, and the third question must stay M with only one right answer.
    const QStringList lines{u"S|Столица?|+Париж|-Лион & <Ко>"_s, u"M|Две  строки\nвторая|+2|+3|-4"_s,
                            u"M|Один верный|-a|+b"_s};
    for (const QString &line : lines) {
        const QStringList parts = line.split(u'|');
        auto question = std::make_unique<TQuestion>();
        question->SetAnswersType(parts[0] == u"S"_s ? TAnswersType::Single : TAnswersType::Multi);
        question->SetQuestion(parts[1]);
        for (const QString &answer : parts.mid(2))
            question->Answers().Add(std::make_unique<TAnswer>(answer.mid(1), answer.startsWith(u'+')));
        original.Add(std::move(question));
    }
    original[1]->SetImage(Picture());
    // Saving to .qzt and loading again means the export works on a test as read from disk, not on
    // the objects built above.
    QVERIFY(original.SaveToFile(folder.filePath(u"a.qzt"_s)));
    TTest saved;
    QVERIFY(saved.LoadFromFile(folder.filePath(u"a.qzt"_s)));

    TImportReport written;
    QString error;
    QVERIFY(BankFile::Write(folder.filePath(u"a.xml"_s), TBankFormat::MoodleXml, saved, written, &error));
    TTest back;
    TImportReport read;
    // TBankFormat::Unknown again, so the reader must recognise the file written just before.
    QVERIFY2(BankFile::Read(folder.filePath(u"a.xml"_s), TBankFormat::Unknown, back, read, &error),
             qPrintable(error));
    QVERIFY(read.Complete());
    QVERIFY(back.SaveToFile(folder.filePath(u"b.qzt"_s)));
    TTest again;
    QVERIFY(again.LoadFromFile(folder.filePath(u"b.qzt"_s)));
    QCOMPARE(Lines(again), lines);
    QVERIFY(!again[0]->HasImage());
    // The picture compares equal after the round trip, and the question that had no picture still
    // has none.
    QCOMPARE(again[1]->Image(), saved[1]->Image());
}

QTEST_MAIN(TestMoodleXml)
#include "tst_moodlexml.moc"
