#include "Data/Banks/MoodleXmlFormat.h"

#include "Data/Banks/Grades.h"
#include "Data/Banks/HtmlText.h"
#include "Data/Banks/ImportedQuestion.h"
#include "Data/Model/Testing.h"
#include "Data/Pictures/Picture.h"

#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// Qt words its parse errors in English: the kind of fault is said here instead.
QString XmlFault(const QXmlStreamReader &AXml)
{
    switch (AXml.error()) {
    case QXmlStreamReader::PrematureEndOfDocumentError:
        return u"файл обрывается до конца документа"_s;
    case QXmlStreamReader::NotWellFormedError:
        return u"нарушены правила записи XML (незакрытый или лишний тег, недопустимый символ)"_s;
    case QXmlStreamReader::UnexpectedElementError:
        return u"неожиданный элемент"_s;
    default:
        return AXml.errorString();
    }
}

// ---- reading ----------------------------------------------------------------------------------

// A <text> with its format and the files embedded beside it.
struct TRichText
{
    QString Text;
    QString Format;
    std::map<QString, QByteArray> Files; // by name, still in Base64
    bool Feedback = false;               // a non-empty <feedback>
};

struct TXmlAnswer
{
    TRichText Content;
    double Fraction = 0;
};

class TXmlReader
{
public:
    TXmlReader(const QByteArray &AXml, TTest &ATest, TImportReport &AReport)
        : FXml(AXml), FTest(ATest), FReport(AReport)
    {
    }

    bool Read(QString *AError);

private:
    bool Next(); // the next start or end element; false at the end or on an error
    void SkipElement();
    QString ElementText();
    TRichText ReadRich();
    void ReadQuestion();
    void AddQuestion(int ALine, const QString &AType, const TRichText &AText, bool ASingle,
                     const QList<TXmlAnswer> &AAnswers);
    QString Plain(const TRichText &AText, int ALine);
    QImage Picture(const TRichText &AText, int ALine);

    QXmlStreamReader FXml;
    TTest &FTest;
    TImportReport &FReport;
    bool FDtd = false;
};

bool TXmlReader::Next()
{
    while (!FXml.atEnd()) {
        const QXmlStreamReader::TokenType token = FXml.readNext();
        if (token == QXmlStreamReader::DTD) {
            FDtd = true;
            FXml.raiseError(u"DTD"_s);
            return false;
        }
        if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::EndElement)
            return true;
    }
    return false;
}

void TXmlReader::SkipElement()
{
    int depth = 1;
    while (depth > 0 && Next())
        depth += FXml.isStartElement() ? 1 : -1;
}

// The text of an element, with any elements inside it skipped.
QString TXmlReader::ElementText()
{
    QString text;
    int depth = 1;
    while (depth > 0 && !FXml.atEnd()) {
        const QXmlStreamReader::TokenType token = FXml.readNext();
        if (token == QXmlStreamReader::DTD) {
            FDtd = true;
            FXml.raiseError(u"DTD"_s);
        } else if (token == QXmlStreamReader::Characters && depth == 1) {
            text += FXml.text();
        } else if (token == QXmlStreamReader::StartElement) {
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return text;
}

// An element such as <questiontext format="html"><text>…</text><file …>…</file></questiontext>.
TRichText TXmlReader::ReadRich()
{
    TRichText rich;
    rich.Format = FXml.attributes().value(u"format"_s).toString();
    while (Next() && FXml.isStartElement()) {
        const QStringView name = FXml.name();
        if (name == u"text"_s) {
            rich.Text = ElementText();
        } else if (name == u"file"_s) {
            const QString fileName = FXml.attributes().value(u"name"_s).toString();
            const bool base64 = FXml.attributes().value(u"encoding"_s) == u"base64"_s;
            const QString data = ElementText();
            if (base64 && !rich.Files.count(fileName))
                rich.Files[fileName] = data.toLatin1();
        } else if (name == u"feedback"_s) {
            rich.Feedback = !ReadRich().Text.trimmed().isEmpty() || rich.Feedback;
        } else {
            SkipElement();
        }
    }
    return rich;
}

bool TXmlReader::Read(QString *AError)
{
    bool quiz = false;
    while (Next()) {
        if (!FXml.isStartElement())
            continue;
        if (!quiz) {
            if (FXml.name() != u"quiz"_s)
                break;
            quiz = true;
        } else if (FXml.name() == u"question"_s) {
            ReadQuestion();
        } else {
            SkipElement();
        }
    }
    if (FDtd) {
        *AError = u"в файле есть объявление DTD, а такие файлы не читаются"_s;
        return false;
    }
    if (FXml.hasError()) {
        *AError = u"ошибка в записи XML (строка %1): %2"_s.arg(FXml.lineNumber()).arg(XmlFault(FXml));
        return false;
    }
    if (!quiz) {
        *AError = u"это не файл Moodle XML: нет элемента <quiz>"_s;
        return false;
    }
    return true;
}

void TXmlReader::ReadQuestion()
{
    const int line = int(FXml.lineNumber());
    const QString type = FXml.attributes().value(u"type"_s).toString();
    if (type == u"category"_s) {
        FReport.Note(u"Категории"_s);
        SkipElement();
        return;
    }
    if (type != u"multichoice"_s && type != u"truefalse"_s) {
        FReport.Skip(line, NotCarriedReason(type));
        SkipElement();
        return;
    }
    TRichText text;
    bool single = true;
    bool generalFeedback = false;
    QList<TXmlAnswer> answers;
    while (Next() && FXml.isStartElement()) {
        const QStringView name = FXml.name();
        if (name == u"questiontext"_s) {
            text = ReadRich();
        } else if (name == u"single"_s) {
            const QString value = ElementText().trimmed().toLower();
            single = value != u"false"_s && value != u"0"_s;
        } else if (name == u"generalfeedback"_s) {
            generalFeedback = !ReadRich().Text.trimmed().isEmpty() || generalFeedback;
        } else if (name == u"answer"_s) {
            TXmlAnswer answer;
            if (!Grades::Parse(FXml.attributes().value(u"fraction"_s).toString(), answer.Fraction))
                answer.Fraction = 0;
            answer.Content = ReadRich();
            answers.append(answer);
        } else {
            SkipElement();
        }
    }
    if (FXml.hasError())
        return;
    if (generalFeedback)
        FReport.Note(u"Общие отзывы к вопросам"_s);
    AddQuestion(line, type, text, single, answers);
}

QString TXmlReader::Plain(const TRichText &AText, int ALine)
{
    if (AText.Format != u"html"_s && AText.Format != u"moodle_auto_format"_s && !AText.Format.isEmpty())
        return AText.Text.trimmed();
    bool cut = false;
    QString plain = HtmlText::ToPlain(AText.Text, &cut);
    if (cut)
        FReport.Change(ALine, u"текст HTML длиннее %1 знаков обрезан"_s.arg(HtmlText::MaxHtmlChars));
    return plain;
}

// The first picture the text shows that is embedded beside it.
QImage TXmlReader::Picture(const TRichText &AText, int ALine)
{
    static const QString prefix = u"@@PLUGINFILE@@/"_s;
    QImage image;
    int others = 0;
    for (qsizetype at = AText.Text.indexOf(prefix); at >= 0; at = AText.Text.indexOf(prefix, at + 1)) {
        const qsizetype start = at + prefix.size();
        qsizetype end = start;
        while (end < AText.Text.size() && !QStringView(u"\"' >").contains(AText.Text[end]))
            ++end;
        const QString name = QUrl::fromPercentEncoding(AText.Text.mid(start, end - start).toUtf8());
        const auto file = AText.Files.find(name);
        if (file == AText.Files.end()) {
            FReport.Change(ALine, u"нет вложенного файла картинки «%1»"_s.arg(name));
            continue;
        }
        if (!image.isNull()) {
            ++others;
            continue;
        }
        const Picture::TPictureRead read = Picture::FromBytes(QByteArray::fromBase64(file->second), name);
        if (read.Ok())
            image = read.Image;
        else
            FReport.Change(ALine, read.Error);
    }
    if (others > 0)
        FReport.Change(ALine, u"у вопроса несколько картинок, взята первая"_s);
    return image;
}

void TXmlReader::AddQuestion(int ALine, const QString &AType, const TRichText &AText, bool ASingle,
                             const QList<TXmlAnswer> &AAnswers)
{
    TImportedQuestion question;
    question.Line = ALine;
    question.Text = Plain(AText, ALine);
    question.Image = Picture(AText, ALine);
    question.Type = ASingle || AType == u"truefalse"_s ? TAnswersType::Single : TAnswersType::Multi;
    int feedback = 0;
    for (const TXmlAnswer &answer : AAnswers) {
        QString text = Plain(answer.Content, ALine);
        if (AType == u"truefalse"_s)
            text = answer.Content.Text.trimmed().toLower() == u"true"_s ? u"Верно"_s : u"Неверно"_s;
        if (!answer.Content.Files.empty() || HtmlText::HasImage(answer.Content.Text))
            FReport.Change(ALine, u"картинка в ответе «%1» не перенесена"_s.arg(text));
        bool right = answer.Fraction > 0;
        if (question.Type == TAnswersType::Single && right && answer.Fraction < 99.999) {
            FReport.Change(ALine, u"частичный балл ответа «%1» не сохранён: ответ неверный"_s.arg(text));
            right = false;
        }
        feedback += answer.Content.Feedback ? 1 : 0;
        question.Answers.append({text, right});
    }
    if (feedback > 0)
        FReport.Note(u"Отзывы к ответам"_s, feedback);
    AddImported(FTest, FReport, question);
}

// ---- writing ----------------------------------------------------------------------------------

void WriteText(QXmlStreamWriter &AXml, const QString &AElement, const QString &AHtml)
{
    AXml.writeStartElement(AElement);
    AXml.writeAttribute(u"format"_s, u"html"_s);
    AXml.writeTextElement(u"text"_s, AHtml);
    AXml.writeEndElement();
}

// XML 1.0 has no place for most control characters; they are dropped, as a platform would.
QString XmlSafe(const QString &AText)
{
    QString text;
    text.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c.isHighSurrogate() && i + 1 < AText.size() && AText[i + 1].isLowSurrogate()) {
            text += c;
            text += AText[++i];
        } else if (c.isSurrogate() || (c < u' ' && c != u'\n' && c != u'\t' && c != u'\r') ||
                   c == u'\xFFFE' || c == u'\xFFFF') {
            continue;
        } else {
            text += c;
        }
    }
    return text;
}

void WriteQuestion(QXmlStreamWriter &AXml, const TQuestion &AQuestion, int ANumber, bool AShuffle)
{
    AXml.writeStartElement(u"question"_s);
    AXml.writeAttribute(u"type"_s, u"multichoice"_s);
    AXml.writeStartElement(u"name"_s);
    AXml.writeTextElement(u"text"_s, u"Вопрос %1"_s.arg(ANumber));
    AXml.writeEndElement();

    const QString text = XmlSafe(AQuestion.Question().trimmed());
    const QByteArray png = AQuestion.ImagePng();
    const QString pictureName = u"picture%1.png"_s.arg(ANumber);
    AXml.writeStartElement(u"questiontext"_s);
    AXml.writeAttribute(u"format"_s, u"html"_s);
    QString html = u"<p>"_s + HtmlText::FromPlain(text) + u"</p>"_s;
    if (!png.isEmpty())
        html += u"<p><img src=\"@@PLUGINFILE@@/%1\" alt=\"\"></p>"_s.arg(pictureName);
    AXml.writeTextElement(u"text"_s, html);
    if (!png.isEmpty()) {
        AXml.writeStartElement(u"file"_s);
        AXml.writeAttribute(u"name"_s, pictureName);
        AXml.writeAttribute(u"path"_s, u"/"_s);
        AXml.writeAttribute(u"encoding"_s, u"base64"_s);
        AXml.writeCharacters(QString::fromLatin1(png.toBase64()));
        AXml.writeEndElement();
    }
    AXml.writeEndElement();
    WriteText(AXml, u"generalfeedback"_s, QString());
    AXml.writeTextElement(u"defaultgrade"_s, u"1"_s);
    AXml.writeTextElement(u"penalty"_s, u"0"_s);
    AXml.writeTextElement(u"hidden"_s, u"0"_s);

    const bool single = AQuestion.AnswersType() == TAnswersType::Single;
    AXml.writeTextElement(u"single"_s, single ? u"true"_s : u"false"_s);
    AXml.writeTextElement(u"shuffleanswers"_s, AShuffle ? u"true"_s : u"false"_s);
    AXml.writeTextElement(u"answernumbering"_s, u"abc"_s);

    const TAnswers &answers = AQuestion.Answers();
    int rights = 0;
    for (const auto &answer : answers)
        rights += answer->Right() ? 1 : 0;
    const QList<double> rightWeights = Grades::RightWeights(rights);
    const double wrongWeight = Grades::WrongWeight(answers.Count() - rights);
    int r = 0;
    for (const auto &answer : answers) {
        double fraction = 0;
        if (single)
            fraction = answer->Right() ? 100 : 0;
        else
            fraction = answer->Right() ? rightWeights[r++] : wrongWeight;
        AXml.writeStartElement(u"answer"_s);
        AXml.writeAttribute(u"fraction"_s, Grades::Format(fraction));
        AXml.writeAttribute(u"format"_s, u"html"_s);
        AXml.writeTextElement(u"text"_s, HtmlText::FromPlain(XmlSafe(answer->Answer())));
        WriteText(AXml, u"feedback"_s, QString());
        AXml.writeEndElement();
    }
    AXml.writeEndElement();
}

} // namespace

bool MoodleXmlFormat::Read(const QByteArray &AXml, TTest &ATest, TImportReport &AReport, QString *AError)
{
    TXmlReader reader(AXml, ATest, AReport);
    QString error;
    const bool ok = reader.Read(&error);
    if (AError)
        *AError = error;
    return ok;
}

QByteArray MoodleXmlFormat::Write(const TTest &ATest, TImportReport &AReport)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(u"quiz"_s);
    for (int i = 0; i < ATest.Count(); ++i) {
        const TQuestion &question = *ATest[i];
        int rights = 0;
        for (const auto &answer : question.Answers())
            rights += answer->Right() ? 1 : 0;
        if (question.Answers().IsEmpty())
            AReport.ChangeQuestion(i + 1, u"нет ответов"_s);
        else if (rights == 0)
            AReport.ChangeQuestion(i + 1, u"нет верного ответа"_s);
        WriteQuestion(xml, question, i + 1, ATest.Shuffle());
        AReport.AddDone();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}
