/*
 * Reads inside JSON values by following a path of keys. Parse turns any JSON text, scalars
 * included, into a value. Child and Walk step down by object key or by canonical array index, and
 * Compact and Shallow write the result back as compact text. Undefined marks a step that found
 * nothing, and Compact writes it as "null". Quoted and ObjectOf build object text from member
 * values that are already written, without parsing them again.
 */
#include "server/JsonTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace JsonTree {

QJsonValue Parse(const QByteArray &AText)
{
    // Wrapped in an array so that scalars read too.
    const QJsonDocument document = QJsonDocument::fromJson("[" + AText + "]");
    // Text that fails to parse gives no array here, so it is refused. So is text with a top-level
    // comma such as "1,2", which parses as two elements.
    if (!document.isArray() || document.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return document.array().at(0);
}

QJsonValue Child(const QJsonValue &AValue, const QString &AKey)
{
    if (AValue.isObject())
        return AValue.toObject().value(AKey);
    if (!AValue.isArray())
        return QJsonValue(QJsonValue::Undefined);
    // Only the canonical form of an index names an element: "3", never "03" or "+3".
    bool isIndex = false;
    const int index = AKey.toInt(&isIndex);
    // Example: on a five-element array, key "7" passes toInt and the canonical check but fails the
    // size check, giving Undefined.
    if (!isIndex || index < 0 || QString::number(index) != AKey || index >= AValue.toArray().size())
        return QJsonValue(QJsonValue::Undefined);
    return AValue.toArray().at(index);
}

QJsonValue Walk(QJsonValue AValue, const QStringList &AKeys)
{
    for (const QString &key : AKeys) {
        AValue = Child(AValue, key);
        if (AValue.isUndefined())
            break;
    }
    return AValue;
}

QByteArray Compact(const QJsonValue &AValue)
{
    if (AValue.isObject())
        return QJsonDocument(AValue.toObject()).toJson(QJsonDocument::Compact);
    if (AValue.isArray())
        return QJsonDocument(AValue.toArray()).toJson(QJsonDocument::Compact);
    if (AValue.isUndefined())
        return QByteArrayLiteral("null");
    // A scalar cannot be a document by itself, so it is written inside a one-element array and the
    // brackets are cut off: 5 gives "[5]" and then "5".
    const QByteArray wrapped = QJsonDocument(QJsonArray{AValue}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray Shallow(const QJsonValue &AValue)
{
    if (!AValue.isObject() && !AValue.isArray())
        return Compact(AValue);
    QJsonObject keys;
    const auto add = [&keys](const QString &AKey, const QJsonValue &AChild) {
        // Nested objects and arrays become true, so {"a":{"b":1},"c":2} is written as
        // {"a":true,"c":2}.
        keys.insert(AKey, AChild.isObject() || AChild.isArray() ? QJsonValue(true) : AChild);
    };
    if (AValue.isArray()) {
        const QJsonArray array = AValue.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            add(QString::number(i), array.at(i));
    } else {
        const QJsonObject object = AValue.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            add(it.key(), it.value());
    }
    return QJsonDocument(keys).toJson(QJsonDocument::Compact);
}

QByteArray Quoted(const QString &AText)
{
    return Compact(QJsonValue(AText));
}

QByteArray ObjectOf(const QList<QPair<QString, QByteArray>> &AMembers)
{
    QByteArray text("{");
    for (const auto &[key, value] : AMembers) {
        if (text.size() > 1)
            text.append(',');
        text.append(Quoted(key)).append(':').append(value);
    }
    return text.append('}');
}

} // namespace JsonTree
