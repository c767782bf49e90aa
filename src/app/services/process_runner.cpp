#include "services/process_runner.h"

#include "core/async/clock.h"
#include "services/binary_locator.h"
#include "services/output_pipe.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSet>

#include <algorithm>
#include <coroutine>
#include <functional>
#include <memory>
#include <stdexcept>

#include <unistd.h>

namespace corvane {

namespace {

// Suspends until the pipe's stream has ended; resumes from the event loop.
struct PipeEndAwaiter {
    OutputPipe* pipe;

    bool await_ready() const { return pipe->atEnd(); }
    void await_suspend(std::coroutine_handle<> handle) {
        QObject::connect(
            pipe, &OutputPipe::ended, pipe,
            [handle]() {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [handle]() { handle.resume(); }, Qt::QueuedConnection);
            },
            Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}
};

// Suspends until the process's state satisfies `done`, or until `giveUp`
// (set on suspending) is called: for a process that a kill could not end.
// The coroutine resumes from the event loop, never inside QProcess's own
// signal emission, so it may destroy the process right away.
struct ProcessStateAwaiter {
    QProcess* process;
    bool (*done)(QProcess::ProcessState);
    std::shared_ptr<std::function<void()>> giveUp;

    bool await_ready() const { return done(process->state()); }
    void await_suspend(std::coroutine_handle<> handle) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        auto resumed = std::make_shared<bool>(false);
        auto resume = [connection, resumed, handle]() {
            if (*resumed)
                return;
            *resumed = true;
            QObject::disconnect(*connection);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle]() { handle.resume(); }, Qt::QueuedConnection);
        };
        auto test = done;
        *connection = QObject::connect(process, &QProcess::stateChanged, process,
                                       [resume, test](QProcess::ProcessState state) {
                                           if (test(state))
                                               resume();
                                       });
        *giveUp = resume;
    }
    void await_resume() const noexcept {}
};

bool pastStarting(QProcess::ProcessState state) { return state != QProcess::Starting; }
bool notRunning(QProcess::ProcessState state) { return state == QProcess::NotRunning; }

// Every child process started and not yet destroyed (the runners live on
// the UI thread).
QSet<QProcess*>& children() {
    static QSet<QProcess*> all;
    return all;
}

QStringList nonEmpty(const QStringList& entries) {
    QStringList kept;
    for (const QString& entry : entries)
        if (!entry.isEmpty())
            kept << entry;
    return kept;
}

}  // namespace

ProcessRunner::ProcessRunner(BinaryLocator* locator) : locator_(locator) {}

QString ProcessRunner::pathFor(const QString& tool) const {
    const BinaryInfo info = locator_->find(tool);
    if (!info.found())
        throw ToolNotFoundException(tool);
    return info.path;
}

QProcessEnvironment ProcessRunner::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList extra = locator_->extraPathDirs();
    const QLatin1Char colon(':');

    QStringList path = extra;
    path << env.value(QStringLiteral("PATH")).split(colon);
    env.insert(QStringLiteral("PATH"), nonEmpty(path).join(colon));

    if (!extra.isEmpty()) {
        QStringList libs = extra;
        for (const QString& dir : extra)
            libs << dir + QStringLiteral("/../lib");
        libs << env.value(QStringLiteral("LD_LIBRARY_PATH")).split(colon);
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), nonEmpty(libs).join(colon));
    }
    return env;
}

QCoro::Task<ProcessOutput> ProcessRunner::run(QString tool, QStringList arguments,
                                              std::chrono::milliseconds timeout, bool throwOnError,
                                              ProcessCallback onProcess) {
    const QString path = pathFor(tool);
    auto process = std::make_unique<QProcess>();
    process->setProgram(path);
    process->setArguments(arguments);
    process->setProcessEnvironment(environment());
    trackChild(process.get());
    // Both output streams go to pipes of our own, read to their end (see
    // OutputPipe); QProcess's own output channels stay unused.
    auto out = std::make_unique<OutputPipe>();
    auto err = std::make_unique<OutputPipe>();
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const int outFd = out->writeFd();
    const int errFd = err->writeFd();
    process->setChildProcessModifier([outFd, errFd] {
        // Between fork and exec: only async-signal-safe calls.
        if (outFd >= 0)
            ::dup2(outFd, STDOUT_FILENO);
        if (errFd >= 0)
            ::dup2(errFd, STDERR_FILENO);
    });
    process->start();
    // The child holds its own copies of the write ends now.
    out->startReading();
    err->startReading();
    // The caller learns of the process before any event-loop turn, so that an
    // abort that comes right after the start reaches it.
    if (onProcess)
        onProcess(process.get());
    // The limit covers the start too. A process that outlives its kill by
    // kKillGrace (stuck in the kernel, say in an exec or a read on a stalled
    // mount) is given up: the run ends as timed out and the process is left
    // to end when it can, so no caller waits on it for ever.
    auto timedOut = std::make_shared<bool>(false);
    auto abandoned = std::make_shared<bool>(false);
    auto giveUp = std::make_shared<std::function<void()>>();
    QProcess* raw = process.get();
    TimerHandle limit = Clock::current().callAfter(timeout, raw, [raw, timedOut, abandoned, giveUp]() {
        if (raw->state() == QProcess::NotRunning)
            return;
        *timedOut = true;
        raw->kill();
        Clock::current().callAfter(kKillGrace, raw, [raw, abandoned, giveUp]() {
            if (raw->state() == QProcess::NotRunning || !*giveUp)
                return;
            *abandoned = true;
            (*giveUp)();
        });
    });
    // Named awaiters: g++ 12 mishandles a temporary with a destructor inside
    // a co_await expression.
    ProcessStateAwaiter started{raw, pastStarting, giveUp};
    co_await started;
    if (!*abandoned && process->state() == QProcess::NotRunning && process->error() == QProcess::FailedToStart) {
        limit.cancel();
        throw std::runtime_error(
            QStringLiteral("Could not start %1: %2").arg(path, process->errorString()).toStdString());
    }
    if (!*abandoned) {
        ProcessStateAwaiter ended{raw, notRunning, giveUp};
        co_await ended;
    }
    limit.cancel();
    if (*abandoned) {
        // Destroying a running QProcess would wait for it on this thread.
        QProcess* left = process.release();
        QObject::connect(left, &QProcess::finished, left, &QObject::deleteLater);
        ProcessOutput output;
        output.exitCode = -9;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
        output.stdErr = QStringLiteral("Timed out after %1s").arg(seconds);
        if (throwOnError)
            throw ToolFailedException(tool, output);
        co_return output;
    }

    // What the tool wrote is in the pipes; a child it left behind may still
    // write. Each stream is read to its end, for at most kStreamGrace.
    OutputPipe* outRaw = out.get();
    OutputPipe* errRaw = err.get();
    TimerHandle grace = Clock::current().callAfter(kStreamGrace, outRaw, [outRaw, errRaw]() {
        outRaw->stop();
        errRaw->stop();
    });
    co_await PipeEndAwaiter{outRaw};
    co_await PipeEndAwaiter{errRaw};
    grace.cancel();

    ProcessOutput output;
    output.stdOut = QString::fromUtf8(out->data());
    output.stdErr = QString::fromUtf8(err->data());
    if (*timedOut) {
        output.exitCode = -9;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
        output.stdErr += QStringLiteral("\nTimed out after %1s").arg(seconds);
    } else if (process->exitStatus() == QProcess::CrashExit) {
        output.exitCode = -process->exitCode();
    } else {
        output.exitCode = process->exitCode();
    }
    if (throwOnError && output.exitCode != 0)
        throw ToolFailedException(tool, output);
    co_return output;
}

std::unique_ptr<ToolLineStream> ProcessRunner::stream(QStringList arguments, ProcessCallback onProcess) {
    const QString path = pathFor(QStringLiteral("idevicebackup2"));
    auto process = std::make_unique<QProcess>();
    process->setProgram(path);
    process->setArguments(arguments);
    process->setProcessEnvironment(environment());
    trackChild(process.get());
    std::unique_ptr<ToolLineStream> lines(new ToolLineStream(std::move(process)));
    lines->start();
    if (onProcess)
        onProcess(lines->process());
    return lines;
}

void ProcessRunner::endAllChildren() {
    const QList<QProcess*> all = children().values();
    for (QProcess* process : all)
        if (process->state() != QProcess::NotRunning)
            process->kill();
    for (QProcess* process : all)
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(2000);
}

void ProcessRunner::trackChild(QProcess* process) {
    children().insert(process);
    QObject::connect(process, &QObject::destroyed, [process]() { children().remove(process); });
}

int ProcessRunner::runningChildren() {
    const QList<QProcess*> all = children().values();
    return int(std::count_if(all.begin(), all.end(),
                             [](const QProcess* p) { return p->state() != QProcess::NotRunning; }));
}

}  // namespace corvane
