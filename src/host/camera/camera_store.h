#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane::host {

// Why a store operation failed: a text for the log and, where the failure
// has one, a reason code the delete channel passes on ("device_busy",
// "device_disconnected", "timeout", "not_found"; empty for anything else).
struct StoreError {
    QString text;
    QString reason;
};

// One file of a folder as the store lists it.
struct StoreFile {
    QString name;
    qint64 size = -1;
    // The capture date the store reports (the modification time of a file
    // on disk); none when unknown.
    std::optional<QDateTime> captured;
};

// The blocking operations of one camera's storage. Every call runs on the
// camera worker thread, never on the main thread. Folder paths are absolute
// ("/", "/store_00010001/202403__").
class CameraStore {
public:
    virtual ~CameraStore() = default;

    // Opens a session. Returns the error when the session is refused: the
    // device cannot be opened, is held by another program, or shows no
    // usable storage (a locked or untrusted phone).
    virtual std::optional<StoreError> open() = 0;
    virtual void close() = 0;

    // Lists the subfolders or files of a folder; false with the error on
    // failure.
    virtual bool listFolders(const QString& folder, QStringList& out, StoreError& error) = 0;
    virtual bool listFiles(const QString& folder, QList<StoreFile>& out, StoreError& error) = 0;
    // Deletes one file; false with the error when the store says so.
    virtual bool deleteFile(const QString& folder, const QString& name, StoreError& error) = 0;
    // Drops cached listings, so the next listing asks the device again.
    virtual void forgetCache() = 0;
    // Makes the next listings show files added since the session opened.
    // Stores whose driver keeps its own catalogue per session re-open it.
    virtual void refresh() { forgetCache(); }
};

}  // namespace corvane::host
