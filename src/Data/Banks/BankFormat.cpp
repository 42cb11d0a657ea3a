/*
 * Tells a bank's format from its bytes or its name, and turns a text file's bytes into a string.
 * Detect decodes only a head of the file with DecodeText, settles Qzt and Moodle XML by the first
 * non-blank character, rejects binary content, then looks for Aiken's lines before taking any
 * brace as GIFT.
 */
#include "Data/Banks/BankFormat.h"

#include "Data/Banks/AikenFormat.h"
#include "Data/Files/TextFile.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Binary files (pictures, archives) may hold a brace or "A)" by chance; text has no control
// characters but line breaks, tabs, form feeds and DOS's end-of-file mark.
bool IsText(QStringView AText)
{
    // Any character below 0x20 other than tab, line feed, carriage return, form feed, vertical tab
    // and 0x1a makes the text binary; an empty text passes.
    return std::ranges::none_of(AText, [](QChar AChar) {
        const char16_t c = AChar.unicode();
        return c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f' && c != u'\v' && c != 0x1a;
    });
}

} // namespace

QString BankFormat::DecodeText(QByteArrayView ABytes)
{
    // A UTF-16 mark decides before anything else, and its two bytes are dropped.
    if (ABytes.startsWith("\xFF\xFE") || ABytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(ABytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                             : QStringDecoder::Utf16BE);
        return decoder(ABytes.sliced(2));
    }
    const QByteArrayView bytes = WithoutUtf8Bom(ABytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // Only an invalid UTF-8 sequence sends the bytes to Windows-1251; without that codec the UTF-8
    // result, replacement characters included, is returned.
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1251("windows-1251");
    return cp1251.isValid() ? cp1251(bytes) : text;
}

TBankFormat BankFormat::Detect(QByteArrayView ABytes)
{
    // The head is cut at a line's end, so no character is split.
    QByteArrayView head = ABytes.first(std::min<qsizetype>(ABytes.size(), 64 * 1024));
    // Only a file over 64 KiB is cut: with a newline at byte 65000 the head is 65001 bytes; a head
    // with no newline past byte 0 keeps its full length.
    if (head.size() < ABytes.size() && head.lastIndexOf('\n') > 0)
        head = head.first(head.lastIndexOf('\n') + 1);
    const QString text = DecodeText(head);
    const QStringView start = QStringView(text).trimmed();
    // Checked before IsText, so a leading brace or angle bracket decides whatever binary follows.
    if (start.startsWith(u'{'))
        return TBankFormat::Qzt;
    if (start.startsWith(u'<'))
        return TBankFormat::MoodleXml;
    if (!IsText(text))
        return TBankFormat::Unknown;
    bool answerLine = false;
    bool optionLine = false;
    bool braces = false;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QString trimmed = line.trimmed().toString();
        // So a line such as "// {" counts for neither format.
        if (trimmed.startsWith(u"//"_s))
            continue;
        answerLine = answerLine || AikenFormat::IsAnswerLine(trimmed);
        optionLine = optionLine || AikenFormat::IsOptionLine(trimmed);
        braces = braces || trimmed.contains(u'{');
    }
    // GIFT's answers begin with "=" or "~", never with "ANSWER:"; a question text may have braces.
    if (answerLine && optionLine)
        return TBankFormat::Aiken;
    // Aiken needs both kinds of line somewhere in the head; failing that, one brace on any
    // non-comment line makes GIFT.
    if (braces)
        return TBankFormat::Gift;
    return TBankFormat::Unknown;
}

TBankFormat BankFormat::FromSuffix(const QString &AFileName)
{
    // Compared in lower case, so "Bank.GIFT" is GIFT.
    const QString suffix = QFileInfo(AFileName).suffix().toLower();
    if (suffix == u"qzt"_s)
        return TBankFormat::Qzt;
    if (suffix == u"gift"_s)
        return TBankFormat::Gift;
    if (suffix == u"xml"_s)
        return TBankFormat::MoodleXml;
    return TBankFormat::Unknown;
}

TBankFormat BankFormat::FromName(const QString &AName)
{
    const QString name = AName.toLower();
    if (name == u"qzt"_s)
        return TBankFormat::Qzt;
    if (name == u"gift"_s)
        return TBankFormat::Gift;
    if (name == u"aiken"_s)
        return TBankFormat::Aiken;
    if (name == u"moodle-xml"_s)
        return TBankFormat::MoodleXml;
    return TBankFormat::Unknown;
}

QStringList BankFormat::Names()
{
    return {u"gift"_s, u"aiken"_s, u"moodle-xml"_s, u"qzt"_s};
}

QString BankFormat::Title(TBankFormat AFormat)
{
    switch (AFormat) {
    case TBankFormat::Qzt:
        return u"тест Examora"_s;
    case TBankFormat::Gift:
        return u"GIFT"_s;
    case TBankFormat::Aiken:
        return u"Aiken"_s;
    case TBankFormat::MoodleXml:
        return u"Moodle XML"_s;
    case TBankFormat::Unknown:
        break;
    }
    return u"неизвестный формат"_s;
}
