#pragma once

// Bytes kept per picture (QImage::cacheKey, shared by copies of an image), safe to use from
// several threads. Entries outlive their pictures until newer ones push them out, so the
// budget is also what stale entries may cost.

#include <QByteArray>
#include <QCache>
#include <QMutex>
#include <QMutexLocker>

class TByteCache
{
public:
    explicit TByteCache(qsizetype ABudgetKiB) : FCache(ABudgetKiB) {}

    // Empty when nothing is kept for AKey.
    QByteArray Find(qint64 AKey)
    {
        const QMutexLocker lock(&FMutex);
        const QByteArray *bytes = FCache.object(AKey);
        return bytes ? *bytes : QByteArray();
    }

    void Insert(qint64 AKey, const QByteArray &ABytes)
    {
        const QMutexLocker lock(&FMutex);
        FCache.insert(AKey, new QByteArray(ABytes), ABytes.size() / 1024 + 1);
    }

private:
    QMutex FMutex;
    QCache<qint64, QByteArray> FCache;
};
