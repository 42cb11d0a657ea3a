/*
 * Turns UTF-8 bytes into a QJsonObject only after a strict grammar check, lists the raw texts of
 * the top-level members in written order, and reads typed members without converting other JSON
 * types. ParseObject runs JsonSyntaxError before QJsonDocument, so the library parser only sees
 * grammatical text. MemberValueTexts depends on that: its TScanner checks nothing and only counts
 * brackets and quotation marks.
 */
#include "Data/Files/JsonRead.h"

#include "Data/Files/DataError.h"
#include "Data/Files/JsonSyntax.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <algorithm>
#include <climits>
#include <cmath>

namespace JsonRead {

namespace {

bool IsWhitespace(char AByte)
{
    return AByte == ' ' || AByte == '\t' || AByte == '\n' || AByte == '\r';
}

// Walks a text that is known to be valid JSON; every step stays within the text.
class TScanner
{
public:
    explicit TScanner(QByteArrayView AText) : FText(AText) {}

    bool AtEnd() const { return FPos >= FText.size(); }
    char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }
    qsizetype Pos() const { return FPos; }
    // Advance stops at the text's size, so a two-byte step over an escape or a step over a closing
    // mark cannot pass the end.
    void Advance(qsizetype ACount = 1) { FPos = std::min(FPos + ACount, FText.size()); }

    void SkipWhitespace()
    {
        while (!AtEnd() && IsWhitespace(Peek()))
            Advance();
    }

    void SkipString()
    {
        Advance(); // opening quotation mark
        while (!AtEnd() && Peek() != '"')
            Advance(Peek() == '\\' ? 2 : 1);
        Advance(); // closing quotation mark
    }

    void SkipValue()
    {
        // A number, true, false or null ends at whitespace, a comma or a closing bracket.
        const char first = Peek();
        if (first == '"')
            SkipString();
        else if (first == '{' || first == '[')
            SkipContainer();
        else
            while (!AtEnd() && !IsWhitespace(Peek()) && Peek() != ',' && Peek() != '}' && Peek() != ']')
                Advance();
    }

private:
    void SkipContainer()
    {
        // Each opening bracket raises depth and each closing one lowers it. For [1,[2]] depth goes
        // 1, 2, 1, 0, and the scan stops just past the last ']'.
        int depth = 0;
        do {
            const char c = Peek();
            // Strings are skipped whole so brackets inside them, as in ["]"], are not counted;
            // continue goes on to the loop's condition.
            if (c == '"') {
                SkipString();
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if (c == '}' || c == ']')
                --depth;
            Advance();
        } while (!AtEnd() && depth > 0);
    }

    QByteArrayView FText;
    qsizetype FPos = 0;
};

QString ParseErrorText(qsizetype AOffset)
{
    return QStringLiteral("Текст не является корректным JSON (ошибка в позиции %1)").arg(AOffset);
}

} // namespace

QJsonObject ParseObject(const QByteArray &AUtf8, const TParseMessages &AMessages)
{
    // QJsonDocument lets some non-JSON through (unknown escapes, "1.", a byte-order mark).
    if (const qsizetype offset = JsonSyntaxError(AUtf8); offset >= 0)
        throw EDataError(AMessages.SyntaxError(offset));
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(AUtf8, &error);
    // Decoding through QString turns bytes that are not UTF-8 into replacement characters, and the
    // re-encoded text is then accepted.
    if (error.error == QJsonParseError::IllegalUTF8String)
        document = QJsonDocument::fromJson(QString::fromUtf8(AUtf8).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw EDataError(AMessages.SyntaxError(error.offset));
    if (!document.isObject())
        throw EDataError(AMessages.NotAnObject);
    return document.object();
}

QJsonObject ParseObject(const QByteArray &AUtf8)
{
    static const TParseMessages messages{ParseErrorText, QStringLiteral("Ожидался объект JSON")};
    return ParseObject(AUtf8, messages);
}

QList<QByteArrayView> MemberValueTexts(QByteArrayView AUtf8)
{
    QList<QByteArrayView> values;
    TScanner scanner(AUtf8);
    scanner.SkipWhitespace();
    if (scanner.Peek() != '{')
        return values;
    scanner.Advance();
    scanner.SkipWhitespace();
    // Each pass takes one member's key, colon and value. For {"a": 1, "b": [2]} the list is "1"
    // and "[2]".
    while (scanner.Peek() == '"') {
        scanner.SkipString(); // the key
        scanner.SkipWhitespace();
        scanner.Advance(); // ':'
        scanner.SkipWhitespace();
        const qsizetype start = scanner.Pos();
        scanner.SkipValue();
        values.append(AUtf8.sliced(start, scanner.Pos() - start));
        scanner.SkipWhitespace();
        if (scanner.Peek() != ',')
            break;
        scanner.Advance();
        scanner.SkipWhitespace();
    }
    return values;
}

std::optional<QString> String(const QJsonObject &AObject, QLatin1StringView AKey)
{
    const QJsonValue value = AObject.value(AKey);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<bool> Bool(const QJsonObject &AObject, QLatin1StringView AKey)
{
    const QJsonValue value = AObject.value(AKey);
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

std::optional<int> Int32(const QJsonObject &AObject, QLatin1StringView AKey)
{
    const QJsonValue value = AObject.value(AKey);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 3.0 gives 3, while 2.5 and 3e9 give no value, so the cast never overflows.
    if (!(number >= INT_MIN && number <= INT_MAX) || std::trunc(number) != number)
        return std::nullopt;
    return static_cast<int>(number);
}

} // namespace JsonRead
