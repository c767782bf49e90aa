/*
 * Turns the signals of one QProcess into lines that a coroutine pulls. Output is decoded and split
 * per channel, then queued in lines_; next() takes from that queue and suspends when it is empty.
 * closed_ stops further output lines, while ended_ lets next() finish once the queue is drained.
 * Process exit, a failed start and cancel() each set ended_ and wake the consumer.
 */
#include "services/tool_line_stream.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <stdexcept>

namespace corvane {

ToolLineStream::ToolLineStream(std::unique_ptr<QProcess> process) : process_(std::move(process)) {
    connect(process_.get(), &QProcess::readyReadStandardOutput, this,
            [this]() { onOutput(QProcess::StandardOutput); });
    connect(process_.get(), &QProcess::readyReadStandardError, this,
            [this]() { onOutput(QProcess::StandardError); });
    connect(process_.get(), &QProcess::finished, this, [this]() { onFinished(); });
    connect(process_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onStartFailed();
    });
}

// Suspends next() until the stream has news; resumed from the event loop.
struct ToolLineStream::Waiter {
    ToolLineStream* stream;
    bool await_ready() const noexcept { return false; }
    // There is one slot for the handle, so only one next() may be waiting at a time.
    void await_suspend(std::coroutine_handle<> handle) { stream->waiting_ = handle; }
    void await_resume() const noexcept {}
};

ToolLineStream::~ToolLineStream() {
    cancel();
    waiting_ = {};
}

void ToolLineStream::wake() {
    if (!waiting_)
        return;
    // Emptying the slot first keeps a second wake() from resuming the same handle twice; queuing
    // keeps the consumer from running inside a QProcess signal handler.
    const auto handle = std::exchange(waiting_, {});
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle]() { handle.resume(); }, Qt::QueuedConnection);
}

void ToolLineStream::start() {
    process_->start();
    // A start failure may be reported from within start(), and then no watchdog may be armed.
    if (!ended_)
        restartWatchdog();
}

void ToolLineStream::cancel() {
    if (cancelled_)
        return;
    cancelled_ = true;
    watchdog_.cancel();
    // Disconnected before the kill, so onFinished() never runs and no exit line is added; lines
    // already queued can still be pulled.
    process_->disconnect(this);
    if (process_->state() != QProcess::NotRunning)
        process_->kill();
    ended_ = true;
    wake();
}

void ToolLineStream::onOutput(QProcess::ProcessChannel channel) {
    const bool out = channel == QProcess::StandardOutput;
    const QByteArray bytes = out ? process_->readAllStandardOutput() : process_->readAllStandardError();
    // The decoders keep state, so a character split between two reads is still joined.
    const QString text = out ? outDecoder_.decode(bytes) : errDecoder_.decode(bytes);
    deliver(out ? outSplitter_.add(text) : errSplitter_.add(text));
}

void ToolLineStream::deliver(const QStringList& lines) {
    if (lines.isEmpty() || closed_)
        return;
    for (const QString& line : lines)
        lines_.push_back(line);
    restartWatchdog();
    wake();
}

void ToolLineStream::restartWatchdog() {
    watchdog_.cancel();
    watchdog_ = Clock::current().callAfter(kWatchdog, this, [this]() { onWatchdog(); });
}

void ToolLineStream::onWatchdog() {
    timedOut_ = true;
    if (!closed_) {
        lines_.push_back(QStringLiteral("Timed out after 10m without output"));
        wake();
    }
    if (process_->state() != QProcess::NotRunning)
        process_->kill();
}

void ToolLineStream::onFinished() {
    // Whatever is still buffered in the pipes arrived before the exit.
    onOutput(QProcess::StandardOutput);
    onOutput(QProcess::StandardError);
    QStringList rest = outSplitter_.finish();
    rest << errSplitter_.finish();
    // An unterminated last line must go out before closed_ is set, since deliver() drops
    // everything afterwards. It also rearms the watchdog, hence the cancel below.
    deliver(rest);
    closed_ = true;
    watchdog_.cancel();
    int code = process_->exitCode();
    // A crash with exit code 11 is reported as "__EXIT__:-11"; a time-out overrides either result.
    if (process_->exitStatus() == QProcess::CrashExit)
        code = -code;
    if (timedOut_)
        code = -9;
    lines_.push_back(QStringLiteral("__EXIT__:") + QString::number(code));
    ended_ = true;
    wake();
}

void ToolLineStream::onStartFailed() {
    watchdog_.cancel();
    startError_ = process_->errorString();
    // next() recognises a failed start by this text, so it must not stay empty.
    if (startError_.isEmpty())
        startError_ = QStringLiteral("failed to start");
    closed_ = true;
    ended_ = true;
    wake();
}

QCoro::Task<std::optional<QString>> ToolLineStream::next() {
    while (lines_.empty() && !ended_)
        co_await Waiter{this};
    if (!lines_.empty()) {
        QString line = std::move(lines_.front());
        lines_.pop_front();
        co_return line;
    }
    if (!startError_.isEmpty() && !cancelled_)
        throw std::runtime_error(QStringLiteral("Could not start %1: %2")
                                     .arg(process_->program(), startError_)
                                     .toStdString());
    co_return std::nullopt;
}

}  // namespace corvane
