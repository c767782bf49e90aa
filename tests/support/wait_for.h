#pragma once

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <qcorotask.h>

namespace corvane::test {

namespace detail {

template <typename T>
struct WaitState {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
};

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<WaitState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            state->value = co_await task;
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}

}  // namespace detail

// Runs the event loop until the task finishes and returns its result or
// rethrows its error (QCoro::waitFor would wait forever on a failed task).
// A task that is not done within the timeout fails the call.
template <typename T>
T waitFor(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    auto state = std::make_shared<detail::WaitState<T>>();
    detail::drive(std::move(task), state);
    if (!state->done) {
        QTimer::singleShot(timeout, &state->loop, [s = state.get()] { s->loop.quit(); });
        state->loop.exec();
    }
    if (!state->done)
        throw std::runtime_error("task did not finish in time");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

}  // namespace corvane::test
