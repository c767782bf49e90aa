#pragma once

#include "host/host_clock.h"

#include <QPointer>

#include <map>

namespace corvane::host {

// Test clock: time stands still until advance() moves it. Due tasks run in
// time order and the event loop is drained after each, so work posted by a
// task (channel replies, camera callbacks) lands before time moves on.
// Installs itself as the current host clock for its lifetime.
class VirtualHostClock final : public HostClock {
public:
    VirtualHostClock();
    ~VirtualHostClock() override;

    std::chrono::milliseconds now() const override { return now_; }
    HostTimer callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn) override;

    // Moves time forward by delta, running everything that falls due.
    void advance(std::chrono::milliseconds delta);
    // Runs posted events without moving time.
    static void drain();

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

}  // namespace corvane::host
