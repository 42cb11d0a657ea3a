/*
 * Builds compact JSON in call order, with FNeedComma deciding whether a comma comes first. Value
 * writers call BeforeValue and then set the flag; Key and the Begin calls clear it, so a member's
 * value and a container's first item get no comma. BeginObject, Key("a"), Integer(1), Key("b"),
 * Bool(true), EndObject gives {"a":1,"b":true}. AppendString measures the escaped length, resizes
 * once and writes in place.
 */
#include "Data/Files/JsonWriter.h"

namespace {

const char16_t HexDigits[] = u"0123456789ABCDEF";

// The short escape letter of a character, or 0 when it has none.
char16_t ShortEscape(char16_t AChar)
{
    // '/' is escaped in both modes.
    switch (AChar) {
    case u'"':
        return u'"';
    case u'\\':
        return u'\\';
    case u'/':
        return u'/';
    case u'\b':
        return u'b';
    case u'\t':
        return u't';
    case u'\n':
        return u'n';
    case u'\f':
        return u'f';
    case u'\r':
        return u'r';
    default:
        return 0;
    }
}

bool NeedsUnicodeEscape(char16_t AChar, TJsonEscape AMode)
{
    return AMode == TJsonEscape::Document && (AChar < 0x20 || AChar > 0x7F);
}

// How many characters AChar takes once written.
qsizetype EscapedLength(char16_t AChar, TJsonEscape AMode)
{
    if (ShortEscape(AChar) != 0)
        return 2;
    return NeedsUnicodeEscape(AChar, AMode) ? 6 : 1;
}

} // namespace

void TJsonWriter::AppendString(QString &AOut, const QString &AValue, TJsonEscape AMode)
{
    // Two passes: measure, then write in place. Pictures make strings of megabytes, so
    // neither per-character appends nor a worst-case buffer are acceptable.
    const char16_t *src = reinterpret_cast<const char16_t *>(AValue.utf16());
    const qsizetype count = AValue.size();
    // The 2 counts the quotation marks. For a\"b in either mode the total is 2+1+2+1 = 6.
    qsizetype length = 2;
    for (qsizetype i = 0; i < count; ++i)
        length += EscapedLength(src[i], AMode);

    const qsizetype start = AOut.size();
    AOut.resize(start + length);
    char16_t *dst = reinterpret_cast<char16_t *>(AOut.data()) + start;
    *dst++ = u'"';
    // The loop fills all but the last of the new slots, which is left for the closing mark.
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t c = src[i];
        if (const char16_t letter = ShortEscape(c)) {
            *dst++ = u'\\';
            *dst++ = letter;
        } else if (NeedsUnicodeEscape(c, AMode)) {
            *dst++ = u'\\';
            *dst++ = u'u';
            *dst++ = HexDigits[(c >> 12) & 0xF];
            *dst++ = HexDigits[(c >> 8) & 0xF];
            *dst++ = HexDigits[(c >> 4) & 0xF];
            *dst++ = HexDigits[c & 0xF];
        } else {
            *dst++ = c;
        }
    }
    *dst = u'"';
}

void TJsonWriter::BeforeValue()
{
    if (FNeedComma)
        FText += QLatin1Char(',');
}

void TJsonWriter::BeginObject()
{
    BeforeValue();
    FText += QLatin1Char('{');
    // A container's first member or element needs no comma.
    FNeedComma = false;
}

void TJsonWriter::EndObject()
{
    FText += QLatin1Char('}');
    FNeedComma = true;
}

void TJsonWriter::BeginArray()
{
    BeforeValue();
    FText += QLatin1Char('[');
    FNeedComma = false;
}

void TJsonWriter::EndArray()
{
    FText += QLatin1Char(']');
    FNeedComma = true;
}

void TJsonWriter::Key(const QString &AKey)
{
    BeforeValue();
    AppendString(FText, AKey, FMode);
    FText += QLatin1Char(':');
    // Cleared so the member's value follows the colon directly.
    FNeedComma = false;
}

void TJsonWriter::String(const QString &AValue)
{
    BeforeValue();
    AppendString(FText, AValue, FMode);
    FNeedComma = true;
}

void TJsonWriter::Bool(bool AValue)
{
    BeforeValue();
    FText += AValue ? QLatin1String("true") : QLatin1String("false");
    FNeedComma = true;
}

void TJsonWriter::Integer(qint64 AValue)
{
    BeforeValue();
    FText += QString::number(AValue);
    FNeedComma = true;
}
