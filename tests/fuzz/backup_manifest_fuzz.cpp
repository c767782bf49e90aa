// Fuzzes the backup extraction with hostile Manifest.db rows. The input is
// split at NUL bytes into (fileID, relativePath) pairs that go into a real
// manifest; every stored file exists. Whatever the rows say, copies land only
// in the working folder under the three database names, and the backup
// folder is left exactly as it was.
#include "core/platform/scratch_dir.h"
#include "services/photos_db_parser.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QStringList treeOf(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split('\0');
    corvane::ScratchDir top;
    const QString backup = top.filePath(QStringLiteral("backup/UDID"));
    const QString work = top.filePath(QStringLiteral("work"));
    QDir().mkpath(backup);

    sqlite3* db = nullptr;
    sqlite3_open(QDir(backup).filePath(QStringLiteral("Manifest.db")).toUtf8().constData(), &db);
    sqlite3_exec(db, "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER, file BLOB)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO Files VALUES (?, 'CameraRollDomain', ?, 1, NULL)", -1, &insert, nullptr);
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QByteArray& id = parts[i];
        const QByteArray path = "Media/PhotoData/Photos.sqlite" + parts[i + 1];
        sqlite3_bind_text(insert, 1, id.constData(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, path.constData(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        // The stored file where a naive reader would look for it.
        const QString stored = QString::fromUtf8(id.left(2)) + QLatin1Char('/') + QString::fromUtf8(id);
        if (!stored.contains(QLatin1String("..")) && !id.contains('\0'))
            writeFile(QDir(backup).filePath(stored), "data");
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);

    const QStringList before = treeOf(top.path() + QStringLiteral("/backup"));
    try {
        corvane::PhotosDbParser::copyFromBackup(backup, work);
    } catch (const corvane::PhotosDbException&) {
    }
    if (treeOf(top.path() + QStringLiteral("/backup")) != before)
        std::abort();  // the backup folder changed
    for (const QString& file : treeOf(top.path())) {
        if (file.startsWith(top.path() + QStringLiteral("/backup")))
            continue;
        const QString rel = file.mid(top.path().size() + 1);
        if (rel != QLatin1String("work") && rel != QLatin1String("work/Photos.sqlite") &&
            rel != QLatin1String("work/Photos.sqlite-wal") &&
            rel != QLatin1String("work/Photos.sqlite-shm"))
            std::abort();  // something was written outside the working copies
    }
    return 0;
}
