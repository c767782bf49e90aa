/*
 * Carries signal numbers to the event loop over a non-blocking socket pair: onSignal() writes to
 * end 0, and a notifier on end 1 calls readPipe(). The pair has to exist before the handlers are
 * installed.
 */
#include "core/platform/quit_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {

namespace {

int pipeEnds[2] = {-1, -1};

void onSignal(int number) {
    // The interrupted code may be about to read errno, so write() must not leave its own value
    // there.
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals() : QObject(QCoreApplication::instance()) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

QuitSignals* QuitSignals::install() {
    static QuitSignals* instance = new QuitSignals();
    return instance;
}

void QuitSignals::readPipe() {
    char byte = 0;
    // Several signals may be queued, so this drains them all; on an empty socket read() returns -1
    // instead of blocking the loop.
    while (::read(pipeEnds[1], &byte, 1) == 1)
        Q_EMIT received(int(byte));
}

}  // namespace corvane
