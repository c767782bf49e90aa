#pragma once

#include <coroutine>
#include <deque>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <qcorotask.h>

namespace corvane {

// Counting semaphore for asynchronous work on the event loop.
//
// acquire() takes a free permit and continues in a later step of the event
// loop, or else queues at the end of a first-in, first-out list. release()
// hands the permit straight to the first waiter (the free count stays) or,
// when nobody waits, returns it to the count. Waiters are resumed from the
// event loop, never from inside release().
class AsyncSemaphore {
public:
    explicit AsyncSemaphore(int permits);
    AsyncSemaphore(const AsyncSemaphore&) = delete;
    AsyncSemaphore& operator=(const AsyncSemaphore&) = delete;

    QCoro::Task<> acquire();
    void release();

    int available() const { return permits_; }
    int waiting() const { return static_cast<int>(waiters_.size()); }

    // Acquires, awaits task(), releases whether it succeeded or threw, and
    // passes on the result or the exception. `task` is a callable returning
    // a QCoro::Task; it is taken by value so it lives in this coroutine.
    template <typename Fn>
    auto run(Fn task) -> std::invoke_result_t<Fn> {
        co_await acquire();
        using Result = typename std::invoke_result_t<Fn>::value_type;
        std::exception_ptr error;
        if constexpr (std::is_void_v<Result>) {
            try {
                co_await task();
            } catch (...) {
                error = std::current_exception();
            }
            release();
            if (error)
                std::rethrow_exception(error);
        } else {
            std::optional<Result> result;
            try {
                result.emplace(co_await task());
            } catch (...) {
                error = std::current_exception();
            }
            release();
            if (error)
                std::rethrow_exception(error);
            co_return std::move(*result);
        }
    }

private:
    struct Awaiter;
    static void resumeLater(std::coroutine_handle<> handle);

    int permits_;
    std::deque<std::coroutine_handle<>> waiters_;
};

}  // namespace corvane
