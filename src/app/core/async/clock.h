#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

#include <qcorotask.h>

namespace corvane {

// A one-shot timer registration. Cancelling is idempotent; a handle that is
// destroyed without cancel() leaves the timer running. When the clock gives
// its timer object, cancelling also stops and frees it, so that cancelled
// long limits (a tool's half-hour watchdog, say) do not pile up in the event
// loop's timer list.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<bool> cancelled, QPointer<QTimer> timer = {})
        : cancelled_(std::move(cancelled)), timer_(std::move(timer)) {}
    void cancel() {
        if (cancelled_)
            *cancelled_ = true;
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
            timer_.clear();
        }
    }
    bool active() const { return cancelled_ && !*cancelled_; }

private:
    std::shared_ptr<bool> cancelled_;
    QPointer<QTimer> timer_;
};

// Time seam: every delay the application waits for (polls, watchdogs, host
// timers) goes through the current clock, so tests can swap in a virtual one
// and advance hours in an instant.
class Clock {
public:
    virtual ~Clock() = default;

    // Monotonic time since an arbitrary origin.
    virtual std::chrono::milliseconds now() const = 0;

    // Calls fn once on the event loop after delay, unless the handle was
    // cancelled or the context object (when given) was destroyed first.
    virtual TimerHandle callAfter(std::chrono::milliseconds delay, QObject* context,
                                  std::function<void()> fn) = 0;

    // Resumes the awaiting coroutine after delay.
    QCoro::Task<> sleep(std::chrono::milliseconds delay);

    // The clock in use; the real one unless a test installed another.
    static Clock& current();
    // Installs a clock (not owned); nullptr restores the real clock.
    static void setCurrent(Clock* clock);
};

// The real clock, on QTimer and a steady clock.
class SystemClock final : public Clock {
public:
    std::chrono::milliseconds now() const override;
    TimerHandle callAfter(std::chrono::milliseconds delay, QObject* context,
                          std::function<void()> fn) override;
};

// A repeating timer on the current clock: fires every interval until stopped
// or destroyed. Each tick is scheduled after the previous one ran.
class PeriodicTimer : public QObject {
    Q_OBJECT
public:
    explicit PeriodicTimer(std::chrono::milliseconds interval, QObject* parent = nullptr);
    ~PeriodicTimer() override;
    void start();
    void stop();
    bool isActive() const { return handle_.active(); }

Q_SIGNALS:
    void timeout();

private:
    void schedule();
    std::chrono::milliseconds interval_;
    TimerHandle handle_;
};

}  // namespace corvane
