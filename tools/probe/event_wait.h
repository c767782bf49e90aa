#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

#include <qcorotask.h>

namespace probe {

// Runs the event loop until the condition holds or the time is up. The loop
// sleeps between checks (a 5 ms poll) rather than spinning, so the probe does
// not take a processor away from the tools it runs.
inline bool spin(const std::function<bool()>& done, int ms) {
    if (done())
        return true;
    QEventLoop loop;
    QDeadlineTimer deadline(ms);
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    loop.exec();
    return done();
}

// Starts the task and sets *finished when it ends.
template <typename T>
void run(QCoro::Task<T> task, bool* finished) {
    [](QCoro::Task<T> t, bool* flag) -> QCoro::Task<> {
        co_await t;
        *flag = true;
    }(std::move(task), finished);
}

}  // namespace probe
