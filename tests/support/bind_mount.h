#pragma once

#include "core/platform/mount_table.h"
#include "core/platform/unmount.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

namespace corvane::test {

// A FUSE mount of one folder onto another (bindfs in the foreground), for
// tests of what must never cross into a mount. stall() stops the bindfs, so
// that every call on the mount hangs; the guard resumes, unmounts and ends
// it whatever the test did.
class BindMount {
public:
    static bool available() {
        return QFileInfo::exists(QStringLiteral("/dev/fuse")) &&
               !QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty();
    }

    BindMount(const QString& source, const QString& mountPoint) : mountPoint_(mountPoint) {
        process_.start(QStringLiteral("bindfs"), {QStringLiteral("-f"), source, mountPoint});
        const QDeadlineTimer deadline(10000);
        while (!MountTable::isMountPoint(mountPoint) && !deadline.hasExpired() &&
               process_.state() != QProcess::NotRunning)
            QThread::msleep(10);
    }
    ~BindMount() {
        resume();
        unmountNow(mountPoint_);
        process_.kill();
        process_.waitForFinished(5000);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool mounted() const { return MountTable::isMountPoint(mountPoint_); }
    void stall() { ::kill(pid_t(process_.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(process_.processId()), SIGCONT); }

private:
    QString mountPoint_;
    QProcess process_;
};

}  // namespace corvane::test
