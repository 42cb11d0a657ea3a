#pragma once

// Whole-file reads and writes for tests.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace TestFiles {

// Empty when the file cannot be read.
inline QByteArray ReadAll(const QString &AFileName)
{
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteAll(const QString &AFileName, const QByteArray &ABytes)
{
    QFile file(AFileName);
    return file.open(QIODevice::WriteOnly) && file.write(ABytes) == ABytes.size();
}

} // namespace TestFiles
