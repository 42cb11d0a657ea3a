/*
 * Checks ".json" request paths and splits them into database keys, and makes and recognises push
 * keys. Split reports why it failed through an optional out-parameter. A push key is eight base-64
 * digits of the current millisecond time followed by twelve random ones.
 */
#include "server/DatabasePath.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace DatabasePath {

namespace {

// The 64 characters are in ascending ASCII order, so equal-length time prefixes compare as their
// times do.
constexpr char PushChars[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
constexpr qsizetype MaxKeyLength = 768;
constexpr qsizetype MaxDepth = 32;
constexpr qsizetype MaxPushKeyLength = 64;

// The database refuses these in keys; "." also keeps "." and ".." out.
bool IsGoodKey(const QString &AKey)
{
    if (AKey.isEmpty() || AKey.size() > MaxKeyLength)
        return false;
    for (const QChar c : AKey) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'.' || c == u'#' || c == u'$' || c == u'[' ||
            c == u']' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

std::optional<QStringList> Split(const QString &APath, TPathError *AError)
{
    const auto fail = [AError](TPathError AWhy) -> std::optional<QStringList> {
        if (AError)
            *AError = AWhy;
        return std::nullopt;
    };
    if (!APath.endsWith(QLatin1String(".json")))
        return fail(TPathError::NoJson);
    // For example, "/a//b.json" becomes "a//b", which splits to "a", "" and "b"; the empty key
    // makes it Bad.
    QString path = APath.chopped(5);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (AError)
        *AError = TPathError::None;
    // "/.json" names the root: an empty list, with the error set to None.
    if (path.isEmpty())
        return QStringList();
    const QStringList keys = path.split(QLatin1Char('/'));
    if (keys.size() > MaxDepth)
        return fail(TPathError::Bad);
    for (const QString &key : keys)
        if (!IsGoodKey(key))
            return fail(TPathError::Bad);
    return keys;
}

QString NewPushKey()
{
    QString key(20, QLatin1Char('-'));
    quint64 time = quint64(QDateTime::currentMSecsSinceEpoch());
    // The most significant digit goes in index 0; eight digits hold 2^48 milliseconds.
    for (int i = 7; i >= 0; --i, time /= 64)
        key[i] = QLatin1Char(PushChars[time % 64]);
    QRandomGenerator *random = QRandomGenerator::system();
    for (int i = 8; i < 20; ++i)
        key[i] = QLatin1Char(PushChars[random->bounded(64)]);
    return key;
}

bool IsPushKey(const QString &AKey)
{
    if (AKey.isEmpty() || AKey.size() > MaxPushKeyLength)
        return false;
    for (const QChar c : AKey)
        if (c.unicode() > 0x7f || !std::char_traits<char>::find(PushChars, 64, char(c.unicode())))
            return false;
    return true;
}

} // namespace DatabasePath
