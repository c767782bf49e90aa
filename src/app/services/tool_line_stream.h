#pragma once

#include "core/async/clock.h"
#include "services/crlf_splitter.h"

#include <QObject>
#include <QProcess>
#include <QStringDecoder>
#include <QStringList>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

#include <qcorotask.h>

namespace corvane {

// The line stream of one running tool (ProcessRunner::stream): standard
// output and standard error, each decoded as UTF-8 and split into lines,
// merged in arrival order. Both sources end when the process has ended
// (QProcess drains both pipes before it reports the exit), so the exit code
// is known as soon as the merged output closes. A watchdog kills the tool
// after 10 minutes without a line; the last line is always "__EXIT__:" and
// the exit code (-9 when the watchdog fired).
//
// The consumer pulls lines with next() until it answers none. Destroying the
// stream or calling cancel() stops listening and kills the tool.
class ToolLineStream : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes kWatchdog{10};

    ~ToolLineStream() override;

    // The next line, or none once the stream has closed. Fails when the tool
    // could not be started.
    QCoro::Task<std::optional<QString>> next();
    void cancel();
    bool timedOut() const { return timedOut_; }
    QProcess* process() const { return process_.get(); }

private:
    struct Waiter;
    friend class ProcessRunner;
    explicit ToolLineStream(std::unique_ptr<QProcess> process);
    void start();
    void onOutput(QProcess::ProcessChannel channel);
    void deliver(const QStringList& lines);
    void restartWatchdog();
    void onWatchdog();
    void onFinished();
    void onStartFailed();
    void wake();

    std::unique_ptr<QProcess> process_;
    QStringDecoder outDecoder_{QStringDecoder::Utf8};
    QStringDecoder errDecoder_{QStringDecoder::Utf8};
    CrLfSplitter outSplitter_;
    CrLfSplitter errSplitter_;
    std::deque<QString> lines_;
    TimerHandle watchdog_;
    bool closed_ = false;     // merged output closed: only the exit line may follow
    bool ended_ = false;      // nothing more will be delivered
    bool timedOut_ = false;
    bool cancelled_ = false;
    QString startError_;
    std::coroutine_handle<> waiting_;
};

}  // namespace corvane
