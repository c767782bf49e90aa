#pragma once

#include "core/async/clock.h"

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

#include <qcorotask.h>

namespace corvane {

// Waits for a background computation at most `limit` (on the current clock).
// Answers its result, or none when the limit passed first; the computation
// itself keeps running to its end on its worker thread.
template <typename T>
QCoro::Task<std::optional<T>> awaitWithin(QFuture<T> future, std::chrono::milliseconds limit) {
    struct Race {
        std::coroutine_handle<> handle;
        bool decided = false;
        void decide() {
            if (decided)
                return;
            decided = true;
            const auto h = handle;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h]() { h.resume(); }, Qt::QueuedConnection);
        }
    };
    struct Awaiter {
        std::shared_ptr<Race> race;
        QFutureWatcher<T>* watcher;
        QFuture<T> future;
        std::chrono::milliseconds limit;
        TimerHandle* timer;
        bool await_ready() const { return future.isFinished(); }
        void await_suspend(std::coroutine_handle<> handle) {
            race->handle = handle;
            auto r = race;
            QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [r]() { r->decide(); });
            *timer = Clock::current().callAfter(limit, nullptr, [r]() { r->decide(); });
            watcher->setFuture(future);
        }
        void await_resume() const noexcept {}
    };

    auto race = std::make_shared<Race>();
    auto watcher = std::make_unique<QFutureWatcher<T>>();
    TimerHandle timer;
    // A named awaiter: g++ 12 destroys non-trivial temporaries of a co_await
    // operand twice.
    Awaiter awaiter{race, watcher.get(), future, limit, &timer};
    co_await awaiter;
    timer.cancel();
    if (!future.isFinished())
        co_return std::nullopt;
    co_return future.result();
}

}  // namespace corvane
