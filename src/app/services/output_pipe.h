#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class QSocketNotifier;

namespace corvane {

// One output stream of a child process, read through a pipe of our own to its
// end of file. QProcess stops reading its pipes when the process exits, which
// loses what a child of the tool writes afterwards; this pipe stays open
// until every writer has closed it, or until stop().
//
// The child gets the write end as one of its standard streams (see
// ProcessRunner::run); the parent closes its copy once the child has started
// and reads the rest on the event loop.
class OutputPipe : public QObject {
    Q_OBJECT
public:
    OutputPipe();
    ~OutputPipe() override;
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;

    // False when the system gave no pipe; the pipe is then at its end.
    bool isOpen() const { return readFd_ >= 0; }
    // The child's end (close-on-exec here; the child's duplicate is not), or
    // -1 once closed.
    int writeFd() const { return writeFd_; }
    // Closes the parent's copy of the write end and starts reading.
    void startReading();
    // Stops reading and closes the pipe; the stream counts as ended.
    void stop();

    bool atEnd() const { return ended_; }
    QByteArray data() const { return data_; }

Q_SIGNALS:
    // Emitted once, when the stream ends or is stopped.
    void ended();

private:
    void readAvailable();
    void finish();

    int readFd_ = -1;
    int writeFd_ = -1;
    bool ended_ = false;
    QByteArray data_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace corvane
