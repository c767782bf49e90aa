/*
 * Replaces the current host clock with one whose tasks wait in a map sorted by due time until
 * advance() reaches them.
 */
#include "host/virtual_host_clock.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace corvane::host {

VirtualHostClock::VirtualHostClock() { HostClock::setCurrent(this); }

VirtualHostClock::~VirtualHostClock() {
    // Leaves a clock installed later in place.
    if (&HostClock::current() == this)
        HostClock::setCurrent(nullptr);
}

HostTimer VirtualHostClock::callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn) {
    auto cancelled = std::make_shared<bool>(false);
    const auto due = now_ + std::max(delay, std::chrono::milliseconds(0));
    queue_.emplace(due, Entry{cancelled, context != nullptr, QPointer<QObject>(context), std::move(fn)});
    return HostTimer(cancelled);
}

void VirtualHostClock::drain() {
    // Repeated because handling one event may post another.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void VirtualHostClock::advance(std::chrono::milliseconds delta) {
    const auto target = now_ + delta;
    drain();
    // The queue is read afresh each round: in advance(100 ms), a task run at 30 that schedules
    // another in 50 sees it run at 80.
    while (!queue_.empty() && queue_.begin()->first <= target) {
        auto node = queue_.extract(queue_.begin());
        now_ = node.key();
        Entry& entry = node.mapped();
        if (*entry.cancelled || (entry.guarded && !entry.context))
            continue;
        *entry.cancelled = true;
        entry.fn();
        drain();
    }
    now_ = target;
    drain();
}

}  // namespace corvane::host
