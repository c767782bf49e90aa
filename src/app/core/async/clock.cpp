/*
 * Schedules delayed callbacks on the installed clock, or on a steady system clock when none is
 * installed. Coroutine sleeps and the periodic timer both go through callAfter(), so a replacement
 * clock governs them too.
 */
#include "core/async/clock.h"

#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <limits>

namespace corvane {

namespace {

Clock* g_installed = nullptr;

struct SleepAwaiter {
    Clock* clock;
    std::chrono::milliseconds delay;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        clock->callAfter(delay, nullptr, [handle]() { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay) {
    co_await SleepAwaiter{this, delay};
}

Clock& Clock::current() {
    static SystemClock system;
    return g_installed ? *g_installed : system;
}

// Takes no ownership: the clock must outlive its installation, and null brings back the system
// clock.
void Clock::setCurrent(Clock* clock) { g_installed = clock; }

std::chrono::milliseconds SystemClock::now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

TimerHandle SystemClock::callAfter(std::chrono::milliseconds delay, QObject* context,
                                   std::function<void()> fn) {
    auto cancelled = std::make_shared<bool>(false);
    // The guard is null both when no context was given and when the context has died; this flag
    // tells the two apart.
    const bool guarded = context != nullptr;
    QPointer<QObject> guard(context);
    // A timer object of its own (not QTimer::singleShot), so that cancel()
    // can take it out of the event loop at once.
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // A negative delay becomes 0, and one too long for QTimer's int is capped at about 24.8 days.
    timer->setInterval(int(std::clamp<qint64>(delay.count(), 0, std::numeric_limits<int>::max())));
    if (guarded)
        QObject::connect(context, &QObject::destroyed, timer, &QObject::deleteLater);
    QObject::connect(timer, &QTimer::timeout, timer, [=]() {
        timer->deleteLater();
        if (*cancelled || (guarded && !guard))
            return;
        *cancelled = true;
        // The flag shared with the handle is already set, so the call counts as spent while fn()
        // runs.
        fn();
    });
    timer->start();
    return TimerHandle(cancelled, timer);
}

PeriodicTimer::PeriodicTimer(std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), interval_(interval) {}

PeriodicTimer::~PeriodicTimer() { handle_.cancel(); }

void PeriodicTimer::start() {
    handle_.cancel();
    schedule();
}

void PeriodicTimer::stop() { handle_.cancel(); }

void PeriodicTimer::schedule() {
    handle_ = Clock::current().callAfter(interval_, this, [this]() {
        // Rearming comes first so that a slot calling stop() cancels the new shot, and nothing
        // here touches the object after the signal. Each interval counts from the actual firing:
        // with 100 ms, a shot at 105 puts the next at 205.
        schedule();
        Q_EMIT timeout();
    });
}

}  // namespace corvane
