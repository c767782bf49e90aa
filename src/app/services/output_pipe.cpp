/*
 * Gathers one stream of a child process into data_ until its end. The constructor makes a pipe
 * with a non-blocking read end, startReading() gives up the parent's write end and hooks the read
 * end to the event loop, and readAvailable() drains it. End of file, a read error and stop() all
 * meet in finish(), which closes both ends and emits ended() at most once.
 */
#include "services/output_pipe.h"

#include <QSocketNotifier>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace corvane {

OutputPipe::OutputPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ended_ = true;
        return;
    }
    readFd_ = fds[0];
    writeFd_ = fds[1];
    ::fcntl(readFd_, F_SETFL, ::fcntl(readFd_, F_GETFL) | O_NONBLOCK);
}

OutputPipe::~OutputPipe() {
    notifier_.reset();
    if (readFd_ >= 0)
        ::close(readFd_);
    if (writeFd_ >= 0)
        ::close(writeFd_);
}

void OutputPipe::startReading() {
    // The read end sees end of file only when no write end is left open, this copy included.
    if (writeFd_ >= 0) {
        ::close(writeFd_);
        writeFd_ = -1;
    }
    if (readFd_ < 0 || notifier_)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &OutputPipe::readAvailable);
    // Whatever is already in the pipe (or its end) is read at once.
    readAvailable();
}

void OutputPipe::readAvailable() {
    char buffer[16384];
    while (readFd_ >= 0) {
        const ssize_t n = ::read(readFd_, buffer, sizeof buffer);
        if (n > 0) {
            data_.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // End of file, or an error, which ends the stream as well.
        finish();
    }
}

void OutputPipe::stop() {
    // Takes what is already buffered; if that reaches the end, the second finish() emits nothing,
    // as ended_ is set.
    if (readFd_ >= 0)
        readAvailable();
    finish();
}

void OutputPipe::finish() {
    notifier_.reset();
    if (readFd_ >= 0) {
        ::close(readFd_);
        readFd_ = -1;
    }
    if (writeFd_ >= 0) {
        ::close(writeFd_);
        writeFd_ = -1;
    }
    if (ended_)
        return;
    ended_ = true;
    Q_EMIT ended();
}

}  // namespace corvane
