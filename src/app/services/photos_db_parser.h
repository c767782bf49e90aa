#pragma once

#include "models/photo_database.h"
#include "services/photos_db_exception.h"

#include <QString>

#include <optional>

#include <qcorotask.h>

namespace corvane {

class AfcBackend;

// Gets a copy of the phone's Photos.sqlite (straight from the phone, or out
// of a local device backup) and reads it into a PhotoDatabase. Holds no
// state.
class PhotosDbParser {
public:
    // A stored file of a backup that the reader copies: its path relative to
    // the backup folder ("ab/abcdef…") and the name of its working copy.
    struct BackupFile {
        QString storedPath;
        QString name;
    };

    // Copies Photos.sqlite (and its -wal/-shm files) from "/PhotoData" or
    // "/Media/PhotoData" on the phone into a freshly emptied `workDir`.
    // Yields the copy's path, or none when neither folder has a readable
    // database. `owner` tags every copy for AfcBackend::abortActive().
    QCoro::Task<std::optional<QString>> extractFromDevice(AfcBackend* backend, QString workDir,
                                                          const void* owner) const;

    // Copies Photos.sqlite and its side files out of one device's backup
    // folder into a freshly emptied `workDir` and yields the copy's path.
    // The backup folder is only read. Throws PhotosDbException.
    QCoro::Task<QString> extractFromBackup(QString backupDir, QString workDir) const;
    // The same work done synchronously (it only reads and copies local files).
    static QString copyFromBackup(const QString& backupDir, const QString& workDir);

    // Which manifest rows name a file to copy. The manifest is outside input:
    // only a fileID of 40 hexadecimal characters and a relativePath whose
    // last component is exactly Photos.sqlite, Photos.sqlite-wal or
    // Photos.sqlite-shm are accepted.
    static std::optional<BackupFile> backupFileFor(const QString& fileId,
                                                   const QString& relativePath);

    // Opens the SQLite file at `path` (read-write, as SQLite needs to apply a
    // write-ahead log: pass a working copy, never the original) and reads
    // assets and albums. Throws PhotosDbException. Runs on a worker thread.
    PhotoDatabase parse(const QString& path) const;
};

}  // namespace corvane
