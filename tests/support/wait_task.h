#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <qcorotask.h>

// Runs the event loop until the task has finished and passes on its result or
// its exception (QCoro::waitFor never returns when the task throws). Gives up
// with std::runtime_error after `limitMs` of real time, so a hung test fails.
namespace corvane_test {

namespace detail {

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>* value,
                      std::exception_ptr* error, bool* done, QEventLoop* loop) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            value->emplace(true);
        } else {
            value->emplace(co_await task);
        }
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

}  // namespace detail

template <typename T>
T waitTask(QCoro::Task<T> task, int limitMs = 60000) {
    using Slot = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Slot> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto runner = detail::capture<T>(std::move(task), &value, &error, &done, &loop);
    if (!done) {
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(limitMs);
        loop.exec();
    }
    if (!done)
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

}  // namespace corvane_test
