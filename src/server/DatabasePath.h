#pragma once

// A database path as the REST interface takes it ("/tests/-Nx1/test/3.json"), checked and split
// into its keys, and the push keys the database makes for new children.

#include <QString>
#include <QStringList>
#include <optional>

namespace DatabasePath {

enum class TPathError { None, NoJson, Bad };

// The keys of APath ("/" and ".json" alone: none); nothing with AError set for a path without
// ".json" (NoJson) or with an empty, dotted, over-long or control-character key, or too deep (Bad).
std::optional<QStringList> Split(const QString &APath, TPathError *AError = nullptr);

// 20 characters: 8 of the time in milliseconds, then 12 random ones, so that keys sort by time.
QString NewPushKey();
// 1..64 characters of the push-key alphabet.
bool IsPushKey(const QString &AKey);

} // namespace DatabasePath
