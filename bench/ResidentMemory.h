#pragma once

// Resident memory as Linux tells it, for the benchmarks' figures; 0 elsewhere.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace ResidentMemory {

// A field of /proc/APid/status ("VmRSS:", "VmHWM:") in MiB; APid 0 is this process.
inline double StatusMiB(const char *AField, qint64 APid = 0)
{
    QFile status(APid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(APid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(AField))
            return line.mid(qstrlen(AField)).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

// Starts counting this process's peak ("VmHWM:") afresh.
inline void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace ResidentMemory
