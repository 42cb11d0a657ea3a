#include "Data/State/FileVersion.h"

#include "Data/Files/TextFile.h"

#include <QByteArrayView>
#include <QFile>
#include <QList>

namespace {

// The stamp is this mark followed by "a.b.c.d" and a line break (see cmake/VersionStamp.cpp.in).
// The mark is put together at run time so that the reader's own file does not hold it whole.
QByteArray StampMark()
{
    return QByteArray("EXAMORA-FILE") + QByteArray("-VERSION:");
}

// Four numbers of 0..65535 joined by points, ending at a line break.
bool ParseStamp(QByteArrayView AText, TFileVersion &AVersion)
{
    const qsizetype end = AText.indexOf('\n');
    if (end < 0)
        return false;
    const QList<QByteArray> parts = AText.first(end).toByteArray().split('.');
    if (parts.size() != 4)
        return false;
    quint16 numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        const QByteArray &part = parts.at(i);
        bool ok = !part.isEmpty() && part.size() <= 5;
        for (const char c : part)
            ok = ok && c >= '0' && c <= '9';
        const uint value = ok ? part.toUInt(&ok) : 0;
        if (!ok || value > 65535)
            return false;
        numbers[i] = static_cast<quint16>(value);
    }
    AVersion = {numbers[0], numbers[1], numbers[2], numbers[3]};
    return true;
}

} // namespace

bool ReadFileVersion(const QString &AFileName, TFileVersion &AVersion)
{
    if (!NotAnOrdinaryFileReason(AFileName).isEmpty())
        return false;
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    const uchar *mapped = file.map(0, file.size());
    if (!mapped)
        return false;
    const QByteArrayView bytes(mapped, file.size());
    const QByteArray mark = StampMark();
    bool found = false;
    for (qsizetype at = bytes.indexOf(mark); at >= 0 && !found; at = bytes.indexOf(mark, at + 1))
        found = ParseStamp(
            bytes.sliced(at + mark.size()).first(qMin<qsizetype>(32, bytes.size() - at - mark.size())),
            AVersion);
    file.unmap(const_cast<uchar *>(mapped));
    return found;
}

QString FileVersionToStr(const TFileVersion &AVersion)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(AVersion.Major)
        .arg(AVersion.Minor)
        .arg(AVersion.Release)
        .arg(AVersion.Build);
}
