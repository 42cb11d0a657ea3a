#pragma once

// Whole-file reads and writes for tests.

#include <QByteArray>
#include <QFile>
#include <QString>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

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

// A file of ASize zero bytes that takes no room on the disk.
inline bool MakeSparse(const QString &AFileName, qint64 ASize)
{
    QFile file(AFileName);
    return file.open(QIODevice::WriteOnly) && file.resize(ASize);
}

// A named pipe: opening it for reading waits for a writer. False where there are none.
inline bool MakePipe(const QString &AFileName)
{
#ifdef Q_OS_UNIX
    return ::mkfifo(QFile::encodeName(AFileName).constData(), 0600) == 0;
#else
    Q_UNUSED(AFileName);
    return false;
#endif
}

} // namespace TestFiles
