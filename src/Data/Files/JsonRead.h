#pragma once

// Strict JSON reading shared by the test document, results and settings readers, plus typed
// member look-ups that leave a field alone when the member's JSON type does not fit.

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace JsonRead {

// The texts of the two ways a text fails to be a JSON object.
struct TParseMessages
{
    QString (*SyntaxError)(qsizetype AOffset); // AOffset: the first byte that breaks the grammar
    QString NotAnObject;
};

// Strict JSON (UTF-8) whose top-level value is an object; throws EDataError with AMessages'
// texts otherwise. Bytes that are not UTF-8 read as replacement characters, as a text decoder
// gives them. Control characters left raw inside strings are taken: the plain writing mode
// leaves all but \b \t \n \f \r so, and our own output must read back.
QJsonObject ParseObject(const QByteArray &AUtf8, const TParseMessages &AMessages);
// The same with general messages.
QJsonObject ParseObject(const QByteArray &AUtf8);
inline QJsonObject ParseObject(const QString &AText)
{
    return ParseObject(AText.toUtf8());
}

// The texts of the top-level object's member values in document order, duplicates
// included (QJsonObject sorts and merges its members). AUtf8 must already be valid JSON.
QList<QByteArrayView> MemberValueTexts(QByteArrayView AUtf8);

std::optional<QString> String(const QJsonObject &AObject, QLatin1StringView AKey);
std::optional<bool> Bool(const QJsonObject &AObject, QLatin1StringView AKey);
// A number that is a whole value within the 32-bit range.
std::optional<int> Int32(const QJsonObject &AObject, QLatin1StringView AKey);

} // namespace JsonRead
