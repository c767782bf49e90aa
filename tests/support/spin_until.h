#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace corvane::test {

// Runs the event loop until `done` holds or `ms` of real time have passed,
// and returns `done()`. Between checks the loop sleeps (a 5 ms poll) instead
// of spinning, so a waiting test leaves the processor to the child processes
// and threads it waits for.
inline bool spinUntil(const std::function<bool()>& done, int ms = 10000) {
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

}  // namespace corvane::test
