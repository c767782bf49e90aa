/*
 * Holds callbacks in a multimap keyed by due time and runs them inside advance(), which steps now_
 * to each due time before the call. A shared flag links each queue entry to its handle, so
 * cancelling leaves the entry queued but skipped.
 */
#include "core/async/virtual_clock.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace corvane {

VirtualClock::VirtualClock() { Clock::setCurrent(this); }

VirtualClock::~VirtualClock() {
    if (&Clock::current() == this)
        Clock::setCurrent(nullptr);
}

TimerHandle VirtualClock::callAfter(std::chrono::milliseconds delay, QObject* context,
                                    std::function<void()> fn) {
    auto cancelled = std::make_shared<bool>(false);
    const auto due = now_ + std::max(delay, std::chrono::milliseconds(0));
    queue_.emplace(due, Entry{cancelled, context != nullptr, QPointer<QObject>(context), std::move(fn)});
    return TimerHandle(cancelled);
}

void VirtualClock::drain() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void VirtualClock::advance(std::chrono::milliseconds delta) {
    const auto target = now_ + delta;
    drain();
    while (!queue_.empty() && queue_.begin()->first <= target) {
        // Taking the node out first lets fn schedule more: in advance(100) from 0, a callback at
        // 30 asking for 50 more runs it at 80.
        auto node = queue_.extract(queue_.begin());
        now_ = node.key();
        Entry& entry = node.mapped();
        if (*entry.cancelled || (entry.guarded && !entry.context))
            continue;
        *entry.cancelled = true;
        entry.fn();
        drain();
    }
    // Without this, time would stay at the last callback's due time.
    now_ = target;
    drain();
}

int VirtualClock::pending() const {
    int n = 0;
    for (const auto& [due, entry] : queue_)
        if (!*entry.cancelled && !(entry.guarded && !entry.context))
            ++n;
    return n;
}

}  // namespace corvane
