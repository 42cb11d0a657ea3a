#pragma once

// Reading inside a stored JSON value as the database does: a child by key (arrays by their
// index), the shallow form (an object's or array's keys, true for the nested ones), and
// compact text, "null" for what is not there.

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace JsonTree {

// Any JSON value's text, parsed; Undefined when it is no JSON.
QJsonValue Parse(const QByteArray &AText);
QJsonValue Child(const QJsonValue &AValue, const QString &AKey);
QJsonValue Walk(QJsonValue AValue, const QStringList &AKeys);
QByteArray Compact(const QJsonValue &AValue);
QByteArray Shallow(const QJsonValue &AValue);
// A JSON string of AText.
QByteArray Quoted(const QString &AText);
// An object text of the already written member values, in the given order.
QByteArray ObjectOf(const QList<QPair<QString, QByteArray>> &AMembers);

} // namespace JsonTree
