/*
 * Holds the process-wide choice of clock, with a steady clock as fallback, and turns delayed calls
 * into single-shot Qt timers that share a cancel flag with the returned HostTimer.
 */
#include "host/system_host_clock.h"

#include <QPointer>
#include <QTimer>

namespace corvane::host {

namespace {
// Not owned; must be reset before the clock is destroyed.
HostClock* g_installed = nullptr;
}

HostClock& HostClock::current() {
    static SystemHostClock system;
    return g_installed ? *g_installed : system;
}

void HostClock::setCurrent(HostClock* clock) { g_installed = clock; }

std::chrono::milliseconds SystemHostClock::now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

HostTimer SystemHostClock::callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn) {
    auto cancelled = std::make_shared<bool>(false);
    const bool guarded = context != nullptr;
    QPointer<QObject> guard(context);
    QTimer::singleShot(std::max<qint64>(0, delay.count()), Qt::PreciseTimer, [=]() {
        // The separate flag tells a context destroyed meanwhile from one that was null at the
        // start.
        if (*cancelled || (guarded && !guard))
            return;
        *cancelled = true;
        fn();
    });
    return HostTimer(cancelled);
}

}  // namespace corvane::host
