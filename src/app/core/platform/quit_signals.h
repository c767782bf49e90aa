#pragma once

#include <QObject>

class QSocketNotifier;

namespace corvane {

// Turns SIGINT, SIGTERM and SIGHUP into a signal on the event loop: the
// handler only writes the signal's number into a pipe; the event loop reads
// it and emits received(). Installed once per process; later calls answer
// the same object.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    static QuitSignals* install();

Q_SIGNALS:
    void received(int signalNumber);

private:
    QuitSignals();
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace corvane
