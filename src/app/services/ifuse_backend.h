#pragma once

#include "services/afc_backend.h"

#include <QHash>

#include <chrono>
#include <memory>
#include <optional>

class QThreadPool;

namespace corvane {

class ProcessRunner;

// Phone file access through an ifuse mount of the phone's media file system,
// with ordinary file operations. The mount lives only while the backend is
// open: close() unmounts it, and so does destroying an open backend and every
// way out of the program (see MountRegistry).
//
// A FUSE call can hang for good when the phone stops answering, so no call on
// the mount (making and checking the mount point included) runs on the
// caller's thread: all of them run on a thread pool of their own, each
// within a time limit. A call that reaches its limit fails as a tool
// time-out does (ToolFailedException of "ifuse", exit code -9); its thread
// stays pinned until the mount answers or goes away, the caller does not.
class IfuseBackend final : public AfcBackend {
    Q_OBJECT
public:
    struct Limits {
        std::chrono::milliseconds list{std::chrono::seconds(120)};
        std::chrono::milliseconds stat{std::chrono::seconds(30)};
        std::chrono::milliseconds remove{std::chrono::seconds(120)};
        // A copy fails when no byte arrived for this long.
        std::chrono::milliseconds copyStall{std::chrono::seconds(60)};
        // The mount answers within this.
        std::chrono::milliseconds alive{std::chrono::seconds(5)};
    };

    // mountsDir defaults to this process's folder under Paths::mountsRoot();
    // the phone is mounted at <mountsDir>/<udid>.
    IfuseBackend(ProcessRunner* runner, QString udid, QString mountsDir = {});
    ~IfuseBackend() override;

    QCoro::Task<QList<AfcEntry>> list(QString folder) override;
    QCoro::Task<bool> exists(QString path) override;
    QCoro::Task<bool> get(QString remote, QString local, const void* owner = nullptr) override;
    QCoro::Task<bool> remove(QString path) override;
    QCoro::Task<> open() override;
    QCoro::Task<> close() override;
    void abortActive(const void* owner) override;
    // Listed by the system and its mount answers: a stalled mount serves
    // nothing more, whatever the listing says.
    QCoro::Task<bool> reachable() override;

    const QString& mountPoint() const { return mountPoint_; }
    void setLimits(const Limits& limits) { limits_ = limits; }

    // The pool every call on a mount runs on. Never destroyed: a thread that
    // hangs in a dead mount must not hold up the program's exit.
    static QThreadPool* pool();
    // Unmounts what earlier runs left (MountRegistry::sweepStale over
    // Paths::mountsRoot() and the old place under the support folder), once
    // per process; later calls wait for that one sweep.
    static QCoro::Task<> sweepStaleMounts();

    // The mount answers: "DCIM" exists in it and its first entry can be read
    // within the limit.
    static QCoro::Task<bool> _mountAlive(QString mountPoint,
                                         std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Local path of a phone path, or none when the path would leave the
    // mount point (".." components). Throws std::logic_error before open().
    std::optional<QString> _local(const QString& path) const;
    static QString _join(const QString& folder, const QString& name);

    static constexpr std::chrono::seconds kMountLimit{60};
    static constexpr std::chrono::seconds kUnmountLimit{10};

    struct CopyJob;

private:
    ProcessRunner* runner_;
    QString udid_;
    QString mountsDir_;
    QString mountPoint_;
    Limits limits_;
    QMultiHash<const void*, std::shared_ptr<CopyJob>> copies_;
};

}  // namespace corvane
