#pragma once

#include "core/async/async_semaphore.h"
#include "models/process_output.h"
#include "services/tool_exceptions.h"
#include "services/tool_line_stream.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

#include <qcorotask.h>

namespace corvane {

class BinaryLocator;

// Receives a tool's process as soon as it has started, to identify it (and
// kill it) later. The process lives until the run that started it ends.
using ProcessCallback = std::function<void(QProcess*)>;

// The one place that starts command-line tools: resolves names with the
// locator, builds the child environment, runs with a time limit (SIGKILL on
// overrun) or streams lines with an inactivity watchdog. Always an argument
// list, never a shell.
class ProcessRunner {
public:
    explicit ProcessRunner(BinaryLocator* locator);
    ProcessRunner(const ProcessRunner&) = delete;
    ProcessRunner& operator=(const ProcessRunner&) = delete;

    BinaryLocator* locator() const { return locator_; }
    // At most 3 afcclient processes at a time; the afcclient backend runs
    // every call inside it.
    AsyncSemaphore& afcSlots() { return afcSlots_; }

    // The tool's path; throws ToolNotFoundException when it is missing.
    QString pathFor(const QString& tool) const;

    // The environment of every child process: the extra tool folders in
    // front of PATH and, when there are any, on LD_LIBRARY_PATH with their
    // sibling "lib" folders. Empty entries are never written: an empty
    // entry on either list means the current folder.
    QProcessEnvironment environment() const;

    // After the tool has exited, how long its output streams may stay open
    // (held by a child it left behind) before reading stops.
    static constexpr std::chrono::seconds kStreamGrace{2};
    // After a kill on overrun, how long a run waits for the process to end
    // before it gives the process up.
    static constexpr std::chrono::seconds kKillGrace{3};

    // Runs a tool to its end or its time limit (then exit code -9 and a
    // "Timed out after Ns" note on stderr), and reads both output streams to
    // their end (at most kStreamGrace after the exit). onProcess receives the
    // process right after the start, before any event-loop turn, also when
    // it then fails to start. A non-zero exit throws
    // ToolFailedException only with throwOnError. A missing tool throws
    // ToolNotFoundException before anything starts; a tool that cannot be
    // started throws std::runtime_error with the platform's message.
    QCoro::Task<ProcessOutput> run(QString tool, QStringList arguments, std::chrono::milliseconds timeout,
                                   bool throwOnError = false, ProcessCallback onProcess = {});

    // Starts idevicebackup2 and returns its line stream (see ToolLineStream).
    // Throws ToolNotFoundException when the tool is missing.
    std::unique_ptr<ToolLineStream> stream(QStringList arguments, ProcessCallback onProcess = {});

    // Kills every child process that any runner started and that still runs,
    // and waits briefly for each to end. For the program's end (quit or a
    // termination signal): the coroutines that own them never resume then.
    static void endAllChildren();
    // Child processes that still run.
    static int runningChildren();
    // Counts a child process started elsewhere among those endAllChildren()
    // ends (until the process object is destroyed).
    static void trackChild(QProcess* process);

private:
    BinaryLocator* locator_;
    AsyncSemaphore afcSlots_{3};
};

}  // namespace corvane
