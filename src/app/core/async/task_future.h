#pragma once

#include <QFuture>
#include <QPromise>

#include <exception>
#include <utility>

#include <qcorotask.h>

namespace corvane {

namespace detail {

template <typename T>
QCoro::Task<> fulfil(QCoro::Task<T> task, QPromise<T> promise) {
    promise.start();
    try {
        promise.addResult(co_await std::move(task));
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
}

}  // namespace detail

// Turns a running task into a QFuture, so that one operation can be awaited
// by any number of callers (co_await the future) or inspected later
// (isFinished(), result()). The task keeps running on the event loop; its
// error, if any, is rethrown by result() and by every co_await.
template <typename T>
QFuture<T> toFuture(QCoro::Task<T> task) {
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    detail::fulfil(std::move(task), std::move(promise));
    return future;
}

}  // namespace corvane
