/*
 * Runs the semaphore and a periodic timer on a clock that the test moves by hand, so an hour of
 * ticks needs no real waiting. runJob() passes job() to the semaphore and notes the outcome, while
 * job() logs its start and end around a sleep on Clock::current(). The tests create the
 * VirtualClock first, then start work, then advance time and compare the logs. The coroutines
 * reach the semaphore and logs through pointers, so these must outlive them.
 */
#include "core/async/async_semaphore.h"
#include "core/async/virtual_clock.h"

#include <QCoreApplication>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;
using corvane::AsyncSemaphore;
using corvane::Clock;
using corvane::VirtualClock;

namespace {

struct Log {
    std::vector<QString> events;
};

// A task that records its start, waits `work` of virtual time, records its
// end and returns its number (or throws when asked to).
QCoro::Task<int> job(Log* log, int n, std::chrono::milliseconds work, bool fail) {
    log->events.push_back(QStringLiteral("start %1").arg(n));
    co_await Clock::current().sleep(work);
    log->events.push_back(QStringLiteral("end %1").arg(n));
    if (fail)
        throw std::runtime_error("job failed");
    co_return n;
}

// job() takes its arguments by value into its own coroutine frame, so it can sleep after the
// lambda has returned. An exception from it comes out of the co_await and becomes text in
// `results`, so callers may drop the returned task.
QCoro::Task<> runJob(AsyncSemaphore* sem, Log* log, int n, std::chrono::milliseconds work,
                     bool fail, std::vector<QString>* results) {
    try {
        const int value = co_await sem->run([log, n, work, fail]() { return job(log, n, work, fail); });
        results->push_back(QStringLiteral("ok %1").arg(value));
    } catch (const std::exception& e) {
        results->push_back(QStringLiteral("error %1: %2").arg(n).arg(QString::fromUtf8(e.what())));
    }
}

}  // namespace

TEST(AsyncSemaphore, TwoPermitsRunFiveTasksInArrivalOrder) {
    VirtualClock clock;
    AsyncSemaphore sem(2);
    Log log;
    std::vector<QString> results;
    // Task 1 is long, task 2 short: 3 takes 2's permit, then 4 and 5 follow
    // in arrival order as permits come back.
    const std::chrono::milliseconds work[] = {100ms, 10ms, 10ms, 10ms, 10ms};
    for (int n = 1; n <= 5; ++n)
        runJob(&sem, &log, n, work[n - 1], false, &results);

    // Acquiring continues in a later step of the event loop: nothing started yet.
    EXPECT_TRUE(log.events.empty());
    // The permits are taken during the call itself, which leaves 5 - 2 = 3 jobs queued before any
    // job has run.
    EXPECT_EQ(sem.available(), 0);
    EXPECT_EQ(sem.waiting(), 3);

    VirtualClock::drain();
    EXPECT_EQ(log.events, (std::vector<QString>{"start 1", "start 2"}));

    clock.advance(10ms);
    EXPECT_EQ(log.events, (std::vector<QString>{"start 1", "start 2", "end 2", "start 3"}));
    clock.advance(10ms);
    clock.advance(10ms);
    // Job 5 started at 30 ms and ends at 40 ms, job 1 ends at 100 ms; this step reaches 130 ms,
    // past both.
    clock.advance(100ms);
    EXPECT_EQ(log.events, (std::vector<QString>{"start 1", "start 2", "end 2", "start 3", "end 3",
                                                "start 4", "end 4", "start 5", "end 5", "end 1"}));
    EXPECT_EQ(results, (std::vector<QString>{"ok 2", "ok 3", "ok 4", "ok 5", "ok 1"}));
    EXPECT_EQ(sem.available(), 2);
    EXPECT_EQ(sem.waiting(), 0);
}

TEST(AsyncSemaphore, FailingTaskReturnsItsPermitAndPassesTheError) {
    VirtualClock clock;
    AsyncSemaphore sem(1);
    Log log;
    std::vector<QString> results;
    runJob(&sem, &log, 1, 5ms, true, &results);
    runJob(&sem, &log, 2, 5ms, false, &results);
    // With one permit, job 2 can start only after job 1 has thrown; 5 ms + 5 ms fits within the 20
    // ms.
    clock.advance(20ms);
    EXPECT_EQ(results, (std::vector<QString>{"error 1: job failed", "ok 2"}));
    EXPECT_EQ(sem.available(), 1);
}

TEST(VirtualClock, PeriodicTimerTicksInVirtualTimeAndStops) {
    VirtualClock clock;
    corvane::PeriodicTimer timer(3s);
    int ticks = 0;
    QObject::connect(&timer, &corvane::PeriodicTimer::timeout, [&] { ++ticks; });
    timer.start();
    clock.advance(1h);
    // 3600 s / 3 s = 1200, counting the tick due exactly at the end of the hour.
    EXPECT_EQ(ticks, 1200);
    timer.stop();
    clock.advance(1h);
    EXPECT_EQ(ticks, 1200);
    EXPECT_EQ(clock.pending(), 0);
}
