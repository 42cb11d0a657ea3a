#include "Data/Banks/BankFormat.h"

#include "Data/Banks/AikenFormat.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

QByteArrayView Trimmed(QByteArrayView ABytes)
{
    if (ABytes.startsWith("\xEF\xBB\xBF"))
        ABytes = ABytes.sliced(3);
    while (!ABytes.isEmpty() && QByteArrayView(" \t\r\n").contains(ABytes.front()))
        ABytes = ABytes.sliced(1);
    return ABytes;
}

// The lines of a text without comments, at most AMax of them.
QStringList FirstLines(QByteArrayView ABytes, qsizetype AMax)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(ABytes);
    QStringList lines = text.split(u'\n');
    if (lines.size() > AMax)
        lines.resize(AMax);
    return lines;
}

} // namespace

TBankFormat BankFormat::Detect(QByteArrayView ABytes)
{
    const QByteArrayView head = Trimmed(ABytes.first(std::min<qsizetype>(ABytes.size(), 64 * 1024)));
    if (head.startsWith('{'))
        return TBankFormat::Qzt;
    if (head.startsWith('<'))
        return TBankFormat::MoodleXml;
    bool answerLine = false;
    bool optionLine = false;
    bool braces = false;
    for (const QString &line : FirstLines(head, 2000)) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u"//"_s))
            continue;
        answerLine = answerLine || AikenFormat::IsAnswerLine(trimmed);
        optionLine = optionLine || AikenFormat::IsOptionLine(trimmed);
        braces = braces || trimmed.contains(u'{');
    }
    // GIFT's answers begin with "=" or "~", never with "ANSWER:"; a question text may have braces.
    if (answerLine && optionLine)
        return TBankFormat::Aiken;
    if (braces)
        return TBankFormat::Gift;
    return TBankFormat::Unknown;
}

TBankFormat BankFormat::FromSuffix(const QString &AFileName)
{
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
