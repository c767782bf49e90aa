#pragma once

#include "models/afc_entry.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include <qcorotask.h>

namespace corvane {

class ProcessRunner;

// The application's one interface to the phone's media file system (AFC):
// list a folder, test for a file, copy a file to this computer, delete a
// file, abort the copies of one job. Paths are absolute phone paths such as
// "/DCIM/100APPLE". Operations run on the event loop; a backend may be
// destroyed while an operation is in flight (the operation then finishes
// without touching it).
class AfcBackend : public QObject {
    Q_OBJECT
public:
    ~AfcBackend() override = default;

    // The folder's entries without "." and "..". Entries whose names could
    // not be a single path component (containing "/" or NUL, or "." / "..")
    // are never returned.
    virtual QCoro::Task<QList<AfcEntry>> list(QString folder) = 0;
    // A file exists at the path.
    virtual QCoro::Task<bool> exists(QString path) = 0;
    // Copies the phone file to the local path. True only if the local file
    // then exists and is not empty; on false no local file is left behind.
    // `owner` identifies the job (compared by identity) for abortActive().
    virtual QCoro::Task<bool> get(QString remote, QString local, const void* owner = nullptr) = 0;
    // Deletes the phone file; true when it is gone afterwards.
    virtual QCoro::Task<bool> remove(QString path) = 0;
    // Prepares the backend; throws ToolFailedException when the phone cannot
    // be reached.
    virtual QCoro::Task<> open() = 0;
    virtual QCoro::Task<> close() = 0;
    // Kills every running copy started with this owner tag; their get()
    // answers false.
    virtual void abortActive(const void* owner) = 0;
    // The file's size as the phone tells it now; none when it cannot be
    // told (no such file, or the backend has no way to ask).
    virtual QCoro::Task<std::optional<qint64>> size(QString path);
    // The phone is still attached (listed by the system). A backend that
    // cannot tell answers true.
    virtual QCoro::Task<bool> reachable();

    // A copy whose local file has not grown for this long has stalled and
    // is ended as a time-out.
    static constexpr std::chrono::seconds kStallLimit{60};

    // The afcclient backend when afcclient is found, else the ifuse backend
    // when ifuse is found, else none (reported as "afc_none").
    static std::unique_ptr<AfcBackend> create(ProcessRunner* runner, const QString& udid);

protected:
    AfcBackend() = default;

    // The phone with this identifier is in the system's device listing;
    // true when the listing itself cannot be had (no verdict).
    static QCoro::Task<bool> _listed(ProcessRunner* runner, QString udid);
};

}  // namespace corvane
