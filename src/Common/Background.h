#pragma once

// Work that would freeze the window runs on a pool thread; its result comes back on the UI
// thread.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

// Runs AWork on a pool thread and hands its result to ADone on the UI thread; nothing when the
// work threw. Nothing at all when AContext is gone by then: the work keeps only its own data.
// The future lets a caller wait for the work to end.
template <typename T>
QFuture<T> RunInBackground(QObject *AContext, std::function<T()> AWork, std::function<void(std::optional<T>)> ADone)
{
    auto *watcher = new QFutureWatcher<T>(AContext);
    QObject::connect(watcher, &QFutureWatcherBase::finished, AContext, [watcher, ADone = std::move(ADone)] {
        watcher->deleteLater();
        const QFuture<T> future = watcher->future();
        ADone(future.resultCount() > 0 ? std::optional<T>(future.result()) : std::nullopt);
    });
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    watcher->setFuture(future);
    promise->start();
    QThreadPool::globalInstance()->start([promise, AWork = std::move(AWork)] {
        try {
            promise->addResult(AWork());
        } catch (...) {
            // Out of memory, most likely; the caller is told by the missing result.
        }
        promise->finish();
    });
    return future;
}
