// The two extract operations of PhotosDbParser: getting a working copy of
// Photos.sqlite from the phone or from a local backup.
#include "services/photos_db_parser.h"

#include "core/platform/remove_tree.h"
#include "core/platform/scratch_dir.h"
#include "core/sqlite/sqlite_database.h"
#include "core/sqlite/sqlite_error.h"
#include "core/sqlite/sqlite_statement.h"
#include "services/afc_backend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

#include <variant>

namespace corvane {

namespace {

const QString kDbName = QStringLiteral("Photos.sqlite");

// Empties the folder, so that no database or side file of an earlier extraction can mix with the
// new copy. Everything in workDir is lost, so it must be a folder of the parser's own.
void resetWorkDir(const QString& workDir) {
    if (QFileInfo::exists(workDir))
        removeTree(workDir);  // a failure shows up at the copy
    QDir().mkpath(workDir);
}

// Copies `from` over `to`; a failure is an error of the local file system.
void copyFile(const QString& from, const QString& to) {
    // QFile::copy refuses to overwrite, so an existing target has to go first.
    QFile::remove(to);
    QFile source(from);
    if (!source.copy(to))
        throw PhotosDbException(
            QStringLiteral("Cannot copy %1 to %2: %3").arg(from, to, source.errorString()));
}

// True for exactly 40 hexadecimal digits of either case. The id becomes part of a path below the
// backup folder, and this check keeps separators and dots out of it.
bool isHexId(const QString& id) {
    if (id.size() != 40)
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

}  // namespace

// Tries the two folders in turn and answers the local path of the first database copied, or
// nothing when neither gives one or the backend is gone. The side files are optional: only the
// main file decides success.
QCoro::Task<std::optional<QString>> PhotosDbParser::extractFromDevice(AfcBackend* backend,
                                                                      QString workDir,
                                                                      const void* owner) const {
    // The backend may be destroyed while a co_await is suspended, so this guarded pointer is
    // tested again after a wait before it is used.
    const QPointer<AfcBackend> phone(backend);
    const QString local = QDir(workDir).filePath(kDbName);
    const QString localWal = local + QStringLiteral("-wal");
    const QString localShm = local + QStringLiteral("-shm");
    for (const QString& folder : {QStringLiteral("/PhotoData"), QStringLiteral("/Media/PhotoData")}) {
        const QString remote = folder + QLatin1Char('/') + kDbName;
        if (!phone)
            co_return std::nullopt;
        const bool present = co_await phone->exists(remote);
        if (!present || !phone)
            continue;
        // Done only once the remote file is known to exist; for the second folder it also clears
        // what a failed first copy left behind.
        resetWorkDir(workDir);
        const bool copied = co_await phone->get(remote, local, owner);
        if (!copied || !phone)
            continue;
        const bool walCopied = co_await phone->get(remote + QStringLiteral("-wal"), localWal, owner);
        if (walCopied && phone) {
            // The result is ignored because SQLite can rebuild the -shm index from the -wal file.
            co_await phone->get(remote + QStringLiteral("-shm"), localShm, owner);
        } else {
            // A stale log must never meet a fresh database.
            QFile::remove(localWal);
            QFile::remove(localShm);
        }
        co_return local;
    }
    co_return std::nullopt;
}

// Turns a manifest row into the stored file's path and its local name, or nothing for a row that
// is not one of the three database files. An id starting "ab12" is stored as "ab/ab12...", and
// "Media/PhotoData/Photos.sqlite-wal" gives the name "Photos.sqlite-wal".
std::optional<PhotosDbParser::BackupFile> PhotosDbParser::backupFileFor(
    const QString& fileId, const QString& relativePath) {
    if (!isHexId(fileId))
        return std::nullopt;
    const QString name = relativePath.section(QLatin1Char('/'), -1);
    if (name != kDbName && name != kDbName + QStringLiteral("-wal") &&
        name != kDbName + QStringLiteral("-shm"))
        return std::nullopt;
    return BackupFile{fileId.left(2) + QLatin1Char('/') + fileId, name};
}

namespace {

// What the worker hands back: the copy's path, or the reader's message.
struct BackupCopy {
    // The exception travels as a plain value, so that extractFromBackup() can throw it with its
    // own type in the awaiting coroutine.
    std::variant<QString, PhotosDbException> outcome;
};

BackupCopy copyInWorker(QString backupDir, QString workDir) {
    try {
        return {PhotosDbParser::copyFromBackup(backupDir, workDir)};
    } catch (const PhotosDbException& e) {
        // This handler must stand before the std::exception one, which would catch this derived
        // type too.
        return {e};
    } catch (const std::exception& e) {
        return {PhotosDbException(QString::fromUtf8(e.what()))};
    }
}

}  // namespace

// The manifest and the database are hundreds of megabytes on a large phone:
// they are copied on a worker so that the window keeps drawing the progress.
QCoro::Task<QString> PhotosDbParser::extractFromBackup(QString backupDir, QString workDir) const {
    // The worker gets its own copies of both strings and touches no member of the parser.
    QFuture<BackupCopy> future = QtConcurrent::run(copyInWorker, backupDir, workDir);
    co_await future;
    BackupCopy copy = future.result();
    if (auto* failure = std::get_if<PhotosDbException>(&copy.outcome))
        throw *failure;
    co_return std::get<QString>(std::move(copy.outcome));
}

// Finds the database files through the backup's manifest and copies them to workDir under their
// plain names. It blocks, and reports failures as PhotosDbException; extractFromBackup() runs it
// on a worker.
QString PhotosDbParser::copyFromBackup(const QString& backupDir, const QString& workDir) {
    const QDir backup(backupDir);
    const QString manifest = backup.filePath(QStringLiteral("Manifest.db"));
    if (!QFileInfo::exists(manifest))
        throw PhotosDbException(QStringLiteral("Manifest.db not found"));
    // Comes after the manifest check, so a wrong backup folder leaves an earlier working copy in
    // place.
    resetWorkDir(workDir);

    // SQLite may leave -wal/-shm files beside a database it opened, so the
    // manifest is read from a temporary copy and the backup stays untouched.
    QList<BackupFile> files;
    {
        ScratchDir scratch(QDir(workDir).filePath(QStringLiteral("manifest-XXXXXX")));
        if (!scratch.isValid())
            throw PhotosDbException(QStringLiteral("Cannot create a temporary folder in ") + workDir);
        const QString copy = scratch.filePath(QStringLiteral("Manifest.db"));
        copyFile(manifest, copy);
        // SQLite finds side files by the database's name, so they are copied beside it under the
        // same base name; commits still in the -wal would otherwise be missed.
        for (const char* side : {"-wal", "-shm"}) {
            if (QFileInfo::exists(manifest + QLatin1String(side)))
                copyFile(manifest + QLatin1String(side), copy + QLatin1String(side));
        }
        try {
            const SqliteDatabase db(copy, true);
            // LIKE ignores ASCII case and the trailing % accepts any ending, so this only narrows
            // the rows; backupFileFor() makes the exact choice.
            SqliteStatement st(db,
                               "SELECT fileID, relativePath, domain FROM Files WHERE relativePath "
                               "LIKE 'Media/PhotoData/Photos.sqlite%' AND (domain = "
                               "'CameraRollDomain' OR domain = 'MediaDomain')");
            while (st.step()) {
                // A NULL column becomes an empty string, which backupFileFor() rejects.
                const auto file = backupFileFor(st.text(0).value_or(QString()),
                                                st.text(1).value_or(QString()));
                if (file)
                    files.append(*file);
            }
        } catch (const SqliteError& e) {
            throw PhotosDbException(QStringLiteral("Manifest.db unreadable (encrypted backup?): ") +
                                    e.message());
        }
    }

    QString database;
    for (const BackupFile& file : files) {
        const QString stored = backup.filePath(file.storedPath);
        // The manifest can list a file that the backup folder does not hold; such a row is passed
        // over.
        if (!QFileInfo(stored).isFile())
            continue;
        const QString target = QDir(workDir).filePath(file.name);
        // If two rows carry the same name, for instance one from each domain, the later copy
        // replaces the earlier.
        copyFile(stored, target);
        // Only the main file counts as a find: a backup giving just a -wal or -shm still ends in
        // the exception below.
        if (file.name == kDbName)
            database = target;
    }
    if (database.isEmpty())
        throw PhotosDbException(QStringLiteral("Photos.sqlite not found in backup"));
    return database;
}

}  // namespace corvane
