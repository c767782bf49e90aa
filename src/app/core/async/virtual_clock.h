#pragma once

#include "core/async/clock.h"

#include <map>

namespace corvane {

// Test clock: time stands still until advance() moves it. Due callbacks run
// in time order, and the event loop is drained after each, so coroutines
// that resume from a callback reach their next wait before time moves on.
// Installs itself as the current clock for its lifetime.
class VirtualClock final : public Clock {
public:
    VirtualClock();
    ~VirtualClock() override;

    std::chrono::milliseconds now() const override { return now_; }
    TimerHandle callAfter(std::chrono::milliseconds delay, QObject* context,
                          std::function<void()> fn) override;

    // Moves time forward by delta, running everything that falls due.
    void advance(std::chrono::milliseconds delta);
    // Runs posted events (zero-delay work) without moving time.
    static void drain();
    // Number of callbacks still waiting.
    int pending() const;

private:
    struct Entry {
        std::shared_ptr<bool> cancelled;
        bool guarded;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    std::chrono::milliseconds now_{0};
    std::multimap<std::chrono::milliseconds, Entry> queue_;
};

}  // namespace corvane
