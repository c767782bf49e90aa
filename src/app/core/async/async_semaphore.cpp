/*
 * Hands permits to coroutines in arrival order, resuming each through a queued call instead of on
 * the caller's stack.
 */
#include "core/async/async_semaphore.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace corvane {

struct AsyncSemaphore::Awaiter {
    AsyncSemaphore* self;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        // A newcomer cannot overtake the queue, since the count rises only when nobody waits. With
        // one permit, A takes it (1 to 0) and B queues; A's release() resumes B with the count
        // still 0.
        if (self->permits_ > 0) {
            --self->permits_;
            resumeLater(handle);
        } else {
            self->waiters_.push_back(handle);
        }
    }
    void await_resume() const noexcept {}
};

AsyncSemaphore::AsyncSemaphore(int permits) : permits_(permits) {}

QCoro::Task<> AsyncSemaphore::acquire() { co_await Awaiter{this}; }

void AsyncSemaphore::release() {
    if (waiters_.empty()) {
        ++permits_;
        return;
    }
    const auto next = waiters_.front();
    waiters_.pop_front();
    resumeLater(next);
}

void AsyncSemaphore::resumeLater(std::coroutine_handle<> handle) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle]() { handle.resume(); }, Qt::QueuedConnection);
}

}  // namespace corvane
