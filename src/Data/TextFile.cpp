/*
 * Checks whether a path is an ordinary file, explaining in Russian what it is instead, and writes
 * UTF-8 text with its byte-order mark through QSaveFile so the old file survives a failed write.
 */
#include "TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

QString NotAnOrdinaryFileReason(const QString &AFileName)
{
    const QFileInfo info(AFileName);
    // A missing path also gives an empty reason, so a caller that must tell "absent" from
    // "ordinary" checks existence itself, as the settings loader does first.
    if (!info.exists() || info.isFile())
        return {};
    QString kind = QStringLiteral("не обычный файл");
    if (info.isDir()) {
        kind = QStringLiteral("это папка, а не обычный файл");
    } else {
#ifdef Q_OS_UNIX
        // On Unix the stat mode tells a pipe, socket or device apart; when stat fails, the generic
        // "not an ordinary file" text stays.
        struct stat status {};
        if (::stat(QFile::encodeName(AFileName).constData(), &status) == 0) {
            if (S_ISFIFO(status.st_mode))
                kind = QStringLiteral("это именованный канал, а не обычный файл");
            else if (S_ISSOCK(status.st_mode))
                kind = QStringLiteral("это сокет, а не обычный файл");
            else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
                kind = QStringLiteral("это устройство, а не обычный файл");
        }
#endif
    }
    return QStringLiteral("«%1» — %2").arg(QDir::toNativeSeparators(AFileName), kind);
}

bool WriteUtf8File(const QString &AFileName, const QByteArray &AUtf8)
{
    QSaveFile file(AFileName);
    // The checks short-circuit, so a failed open or a short write skips commit and QSaveFile drops
    // its temporary file, leaving AFileName as it was.
    return file.open(QIODevice::WriteOnly) && file.write(Utf8Bom) == Utf8Bom.size()
           && file.write(AUtf8) == AUtf8.size() && file.commit();
}
