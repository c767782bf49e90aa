#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvane::host {

// The blocking operations of one camera's storage. Every call runs on the
// camera worker thread, never on the main thread. Folder paths are absolute
// ("/", "/store_00010001/202403__").
class CameraStore {
public:
    virtual ~CameraStore() = default;

    // Opens a session. Returns an error text when the session is refused:
    // the device cannot be opened, is held by another program, or shows no
    // usable storage (a locked or untrusted phone).
    virtual std::optional<QString> open() = 0;
    virtual void close() = 0;

    // Lists the subfolders or files of a folder; false with an error text on
    // failure.
    virtual bool listFolders(const QString& folder, QStringList& out, QString& error) = 0;
    virtual bool listFiles(const QString& folder, QStringList& out, QString& error) = 0;
    // Deletes one file; false with an error text when the store says so.
    virtual bool deleteFile(const QString& folder, const QString& name, QString& error) = 0;
    // Drops cached listings, so the next listing asks the device again.
    virtual void forgetCache() = 0;
};

}  // namespace corvane::host
