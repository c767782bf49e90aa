#pragma once

#include "services/afc_backend.h"

#include <chrono>
#include <optional>

namespace corvane {

class ProcessRunner;

// Phone file access through an ifuse mount of the phone's media file system
// under <support>/mounts/<udid>, with ordinary file operations. File-system
// work runs on worker threads: a mount whose phone went away can block.
class IfuseBackend final : public AfcBackend {
    Q_OBJECT
public:
    // mountsDir defaults to the application support folder's "mounts".
    IfuseBackend(ProcessRunner* runner, QString udid, QString mountsDir = {});

    QCoro::Task<QList<AfcEntry>> list(QString folder) override;
    QCoro::Task<bool> exists(QString path) override;
    QCoro::Task<bool> get(QString remote, QString local, const void* owner = nullptr) override;
    QCoro::Task<bool> remove(QString path) override;
    QCoro::Task<> open() override;
    QCoro::Task<> close() override;
    void abortActive(const void*) override {}

    const QString& mountPoint() const { return mountPoint_; }

    // The mount answers: "DCIM" exists in it and its first entry can be read
    // within the limit.
    static QCoro::Task<bool> _mountAlive(QString mountPoint,
                                         std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Local path of a phone path, or none when the path would leave the
    // mount point (".." components). Throws std::logic_error before open().
    std::optional<QString> _local(const QString& path) const;
    static QString _join(const QString& folder, const QString& name);

    static constexpr std::chrono::seconds kMountLimit{60};
    static constexpr std::chrono::seconds kUnmountLimit{20};

private:
    ProcessRunner* runner_;
    QString udid_;
    QString mountsDir_;
    QString mountPoint_;
};

}  // namespace corvane
