#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace corvane::host {

// A scheduled one-shot task that can be cancelled (idempotent).
class HostTimer {
public:
    HostTimer() = default;
    explicit HostTimer(std::shared_ptr<bool> cancelled) : cancelled_(std::move(cancelled)) {}
    void cancel() {
        if (cancelled_)
            *cancelled_ = true;
    }
    bool active() const { return cancelled_ && !*cancelled_; }

private:
    std::shared_ptr<bool> cancelled_;
};

// The host's time seam: every delay the camera session waits for (start
// check, catalogue poll, session retries, waiters, job checks, reply
// timeouts, device polling) goes through the current clock, so tests can
// install a virtual one and move time in an instant. The host keeps its own
// seam because it shares no code with the App beyond the channel.
class HostClock {
public:
    virtual ~HostClock() = default;

    // Monotonic time since an arbitrary origin.
    virtual std::chrono::milliseconds now() const = 0;

    // Calls fn once on the main thread's event loop after delay, unless the
    // timer was cancelled or the context object (which the task holds
    // weakly) was destroyed first.
    virtual HostTimer callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn) = 0;

    // The clock in use: the real one unless a test installed another.
    static HostClock& current();
    // Installs a clock (not owned); nullptr restores the real clock.
    static void setCurrent(HostClock* clock);
};

}  // namespace corvane::host
