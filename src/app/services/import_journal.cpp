/*
 * Keeps a record in an SQLite file of which phone items were copied where and how far each
 * transfer job got, so a later run can tell what it already has and which jobs were cut short. The
 * calls that return a future queue a task on a pool of one thread, where a shared Worker owns the
 * connection and the lock file. The Worker opens the file on first use, runs a write as one
 * transaction, and turns an SQLite failure into false or an empty result. startJob has to come
 * before recordImport and setItemState for a job, since those two only update item rows that it
 * created.
 */
#include "services/import_journal.h"

#include "core/platform/paths.h"
#include "core/sqlite/sqlite_database.h"
#include "core/sqlite/sqlite_error.h"
#include "core/sqlite/sqlite_statement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcJournal, "corvane.journal")

constexpr int kSchemaVersion = 1;

// Run at each open, so every statement must be harmless on tables that already exist. The key of
// jobs and the pair (job_id, idx) of job_items are what lets startJob insert with OR IGNORE.
// imports has no such key: one phone path can have several rows, for instance after a second copy
// to another folder.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS imports(
  id INTEGER PRIMARY KEY,
  udid TEXT NOT NULL,
  phone_path TEXT NOT NULL,
  listed_size INTEGER NOT NULL,
  capture_ms INTEGER,
  listed_ms INTEGER,
  dest_path TEXT NOT NULL,
  dest_size INTEGER NOT NULL,
  dest_mtime_ms INTEGER NOT NULL,
  copied_ms INTEGER NOT NULL,
  job_id TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS imports_by_phone ON imports(udid, phone_path);
CREATE TABLE IF NOT EXISTS jobs(
  id TEXT PRIMARY KEY,
  udid TEXT NOT NULL,
  options TEXT NOT NULL,
  status TEXT NOT NULL,
  started_ms INTEGER,
  finished_ms INTEGER);
CREATE TABLE IF NOT EXISTS job_items(
  job_id TEXT NOT NULL,
  idx INTEGER NOT NULL,
  phone_path TEXT NOT NULL,
  state TEXT NOT NULL,
  error TEXT,
  PRIMARY KEY(job_id, idx));
)sql";

// These words are stored in job_items.state and read back by stateFrom, so the two functions must
// change together.
QString stateName(ImportJournal::ItemState state) {
    switch (state) {
    case ImportJournal::ItemState::pending: return QStringLiteral("pending");
    case ImportJournal::ItemState::done: return QStringLiteral("done");
    case ImportJournal::ItemState::failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the enum; the item then counts as not yet done.
    return QStringLiteral("pending");
}

// A word it does not know becomes pending, so such an item is seen as still to be copied rather
// than as finished.
ImportJournal::ItemState stateFrom(std::string_view name) {
    if (name == "done")
        return ImportJournal::ItemState::done;
    if (name == "failed")
        return ImportJournal::ItemState::failed;
    return ImportJournal::ItemState::pending;
}

// The text goes into jobs.options; optionsFrom looks the values up by the same key names, so a
// renamed key would lose the setting in jobs already stored.
QString optionsText(const TransferOptions& options) {
    const QJsonObject object{{QStringLiteral("destination"), options.destination},
                             {QStringLiteral("keepStructure"), options.keepStructure},
                             {QStringLiteral("convertHeic"), options.convertHeic},
                             {QStringLiteral("overwrite"), options.overwrite},
                             {QStringLiteral("deleteAfter"), options.deleteAfter}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A flag that is missing or is not a boolean keeps the default of TransferOptions, and text that
// is not JSON gives an empty object, hence all the default flags and an empty destination.
TransferOptions optionsFrom(const QString& text) {
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    TransferOptions options;
    options.destination = object.value(QStringLiteral("destination")).toString();
    options.keepStructure = object.value(QStringLiteral("keepStructure")).toBool(options.keepStructure);
    options.convertHeic = object.value(QStringLiteral("convertHeic")).toBool(options.convertHeic);
    options.overwrite = object.value(QStringLiteral("overwrite")).toBool(options.overwrite);
    options.deleteAfter = object.value(QStringLiteral("deleteAfter")).toBool(options.deleteAfter);
    return options;
}

// Keeps NULL apart from 0, which is a valid time in milliseconds; sameItem depends on that
// difference.
std::optional<qint64> optionalInt(const SqliteStatement& statement, int column) {
    return statement.isNull(column) ? std::nullopt : std::optional<qint64>(statement.int64(column));
}

// Makes a copy, so the text stays valid after the statement moves on to its next row.
QString textOf(const SqliteStatement& statement, int column) {
    const std::string_view bytes = statement.utf8(column);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Checks destination files one after another, keeping the folder of the
// last one open: rows come mostly folder by folder, and a stat relative to
// an open folder skips the walk down the whole path.
class DestinationCheck {
public:
    ~DestinationCheck() {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // A regular file of `size` bytes is at the (UTF-8) path.
    bool isFile(std::string_view path, qint64 size) {
        // The folder part keeps its slash: "/p/a/1.jpg" splits into "/p/a/" and "1.jpg", and "/x"
        // into "/" and "x". A path without a slash, or one that ends in a slash, names no file
        // here and is refused.
        const size_t slash = path.rfind('/');
        if (slash == std::string_view::npos || slash + 1 >= path.size())
            return false;
        const std::string_view folder = path.substr(0, slash + 1);
        // folder_ starts empty while a folder part has at least its slash, so the first call
        // always opens one.
        if (folder != folder_) {
            if (fd_ >= 0)
                ::close(fd_);
            // Stored before the open and kept when that fails: further files of a missing folder
            // then find the same name with fd_ at -1 and fail at once, without another open.
            folder_.assign(folder);
            // O_PATH gives a handle that serves only as a starting point for fstatat, so no read
            // permission on the folder itself is needed.
            fd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (fd_ < 0)
            return false;
        name_.assign(path.substr(slash + 1));
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW looks at the last name itself: a symbolic link there is not a
        // regular file and does not count, even when it points to a file of the right size.
        return ::fstatat(fd_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
               qint64(info.st_size) == size;
    }

private:
    std::string folder_;
    std::string name_;
    // Belongs to folder_; -1 means that no folder is open or that the last one could not be
    // opened.
    int fd_ = -1;
};

}  // namespace

// Lives on the journal's worker thread: every member is touched there only.
struct ImportJournal::Worker {
    // Set by the ImportJournal constructor before a task can be queued; the lock file and the
    // files set aside take their names from it.
    QString path;
    // Null before the first open, after a failed one and after the file was set aside; ensureOpen
    // takes a non-null value to mean ready for use.
    std::unique_ptr<SqliteDatabase> db;
    bool opened = false;    // an open was tried
    bool damaged = false;   // the last open found the file damaged
    // Held until the Worker goes, also while a damaged file is replaced, so no other copy of the
    // program can step in between.
    std::unique_ptr<QLockFile> lock;
    bool complained = false;  // the one warning of a failing journal was logged

    // Opens the journal once; a damaged file is set aside and a new one made.
    // A journal that another running copy of the program holds, or that
    // fails for a reason other than damage (locked, disk full, no
    // permission, written by a newer version), is kept as it is: this run
    // goes on without it.
    bool ensureOpen() {
        if (db)
            return true;
        // An earlier try failed for good, so the journal stays off for this run instead of being
        // tried again at each call. handleFailure clears the flag once it has moved a damaged file
        // away.
        if (opened)
            return false;
        opened = true;
        if (!takeLock()) {
            complain(QStringLiteral("another running copy of the program uses it"));
            return false;
        }
        // The first round may find damage and move the file away, the second then creates a new
        // one. A second failure ends the loop whatever its cause, so a run of bad files cannot
        // keep it going.
        for (int attempt = 0; attempt < 2; ++attempt) {
            damaged = false;
            try {
                openFile();
                return true;
            } catch (const SqliteError& e) {
                // The order matters: damagedFile reads the error code from the connection, and
                // setAside closes that connection.
                const bool setAsideNow = attempt == 0 && damagedFile() && setAside(e.message());
                // The connection may be open although its setup failed; left in place, the next
                // ensureOpen would take it for a working journal.
                db.reset();
                if (setAsideNow)
                    continue;
                complain(e.message());
                return false;
            }
        }
        return false;
    }

    // The lock beside the file that one running program holds; a lock
    // whose process has gone is taken over.
    bool takeLock() {
        // After a damaged file was set aside, ensureOpen comes here again with the lock already
        // held; a second QLockFile on the same name would be refused.
        if (lock)
            return true;
        // The lock file needs its folder before openFile gets to create it. A failure here shows
        // up as a failed tryLock.
        QDir().mkpath(QFileInfo(path).absolutePath());
        auto file = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
        // With 0 a lock never goes stale by age, so a copy that has been running for hours keeps
        // it; QLockFile still notices when the owning process is gone.
        file->setStaleLockTime(0);
        if (!file->tryLock(0))
            return false;
        lock = std::move(file);
        return true;
    }

    // The open failed because the file is damaged (or something other than
    // a file stands in its place), not because of a lock, space or rights.
    bool damagedFile() const {
        if (damaged)
            return true;
        // SQLite cannot open a folder as a database, so there may be no connection to ask for a
        // code; the file type alone decides here.
        const QFileInfo info(path);
        if (info.exists() && !info.isFile())
            return true;
        // Without a connection there is no code that would prove damage, and the file must not be
        // moved on a guess.
        if (!db)
            return false;
        // The low byte is the primary code of an extended one: SQLITE_CORRUPT_VTAB is 267, and 267
        // & 0xff is 11, which is SQLITE_CORRUPT.
        const int code = sqlite3_errcode(db->handle()) & 0xff;
        return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
    }

    // Throws when a step fails and may leave db set; ensureOpen clears it then.
    void openFile() {
        if (const QString folder = QFileInfo(path).absolutePath(); !QDir().mkpath(folder))
            throw SqliteError(QStringLiteral("cannot create folder ") + folder);
        db = SqliteDatabase::openOrCreate(path);
        db->exec("PRAGMA busy_timeout=2000");  // first: the next one may wait for a lock
        db->exec("PRAGMA journal_mode=WAL");
        // In WAL mode this syncs the log at each commit, so a recorded import is meant to survive
        // a power cut and not just a crash of the program.
        db->exec("PRAGMA synchronous=FULL");
        {
            SqliteStatement check(*db, "PRAGMA quick_check");
            // A sound file gives the one row "ok". Problems come back as ordinary rows and not as
            // an error code, so the flag has to tell damagedFile about them. The block ends the
            // statement before the tables are touched.
            if (!check.step() || check.utf8(0) != "ok") {
                damaged = true;
                throw SqliteError(QStringLiteral("the journal is damaged"));
            }
        }
        // A new file has user_version 0, so 0 and 1 go on to the schema step, while 2 throws. That
        // error is not damage, so the newer file stays where it is.
        SqliteStatement version(*db, "PRAGMA user_version");
        const qint64 found = version.step() ? version.int64(0) : 0;
        if (found > kSchemaVersion)
            throw SqliteError(QStringLiteral("the journal was written by a newer version"));
        // Tables, version number and the change of old job states are committed together, so a
        // crash in between cannot leave a file with a version but no tables.
        db->exec("BEGIN");
        try {
            db->exec(kSchema);
            db->exec("PRAGMA user_version=1");
            // Jobs an earlier run left running ended with that run (a crash
            // or a kill): they are interrupted.
            db->exec("UPDATE jobs SET status='interrupted' WHERE status IN ('running','queued')");
            db->exec("COMMIT");
        } catch (...) {
            // The result is ignored because SQLite ends the transaction by itself on some errors;
            // the exception on its way is the one that counts.
            sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // Renames the file (and its WAL companions) aside under a name of its
    // own; the next open starts anew. False, with the file left where it
    // is, when it cannot be moved: it is never deleted.
    bool setAside(const QString& why) {
        // The connection must be closed before the files move, or SQLite would go on using them
        // under their new names. When the rename then fails, db stays null and opened stays true,
        // so the journal is off for the rest of the run.
        db.reset();
        const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        QString aside = path + QStringLiteral(".damaged-") + stamp;
        // A second file set aside within the same second gets "-2" at its end, the next "-3".
        // exists() follows links and says no for a dangling one, hence the extra check for a link.
        for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
            aside = path + QStringLiteral(".damaged-") + stamp + QStringLiteral("-%1").arg(n);
        if (!QFile::rename(path, aside))
            return false;
        // A log left beside a new file would be read into it.
        for (const char* suffix : {"-wal", "-shm"}) {
            const QString companion = path + QLatin1String(suffix);
            if (QFileInfo::exists(companion) && !QFile::rename(companion, aside + QLatin1String(suffix)))
                QFile::remove(companion);
        }
        qCWarning(lcJournal, "The import journal %s could not be read (%s); it was set aside as %s and a new one "
                             "started",
                  qPrintable(path), qPrintable(why), qPrintable(aside));
        return true;
    }

    // The flag is never cleared, so a journal that fails at every item of a long transfer logs
    // this once.
    void complain(const QString& why) {
        if (complained)
            return;
        complained = true;
        qCWarning(lcJournal, "The import journal %s failed (%s); transfers go on without it", qPrintable(path),
                  qPrintable(why));
    }

    // Runs `body` in one transaction; false (logged once) when it fails. A
    // file found damaged now is set aside, and the next call starts anew.
    bool write(const std::function<void()>& body) {
        if (!ensureOpen())
            return false;
        try {
            // IMMEDIATE takes the write lock at once, so waiting for it or failing to get it
            // happens before the body has done any work.
            db->exec("BEGIN IMMEDIATE");
            try {
                body();
                db->exec("COMMIT");
            } catch (...) {
                sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
            return true;
        } catch (const SqliteError& e) {
            handleFailure(e.message());
            return false;
        }
    }

    // Called after the body's statements are gone, so the connection can be closed. Only a damaged
    // file that was moved away clears opened and lets the next call start a new journal; the call
    // that failed is not repeated. With other errors an open connection is kept, and later calls
    // try again.
    void handleFailure(const QString& why) {
        const int code = db ? sqlite3_errcode(db->handle()) & 0xff : SQLITE_ERROR;
        if ((code == SQLITE_CORRUPT || code == SQLITE_NOTADB) && setAside(why)) {
            opened = false;
            return;
        }
        complain(why);
    }

    // Takes the row by value because it may fill in size and date. A negative destSize asks for
    // that; a negative itemIndex means that no job item belongs to the import.
    bool recordImport(Row row, int itemIndex) {
        if (row.destSize < 0) {
            // The file as it stands at its destination, read here rather
            // than on the engine's thread.
            const QFileInfo info(row.destPath);
            // Nothing is written when the copy is not there, since a row without a file behind it
            // would be of no use to importedPaths.
            if (!info.isFile())
                return false;
            row.destSize = info.size();
            row.destMtimeMs = info.lastModified().toMSecsSinceEpoch();
        }
        return write([&] {
            SqliteStatement insert(*db,
                                   "INSERT INTO imports(udid, phone_path, listed_size, capture_ms, listed_ms, "
                                   "dest_path, dest_size, dest_mtime_ms, copied_ms, job_id) "
                                   "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
            insert.bind(1, udidKey(row.udid));
            insert.bind(2, row.phonePath);
            insert.bind(3, row.listedSize);
            insert.bind(4, row.captureMs);
            insert.bind(5, row.listedMs);
            insert.bind(6, row.destPath);
            insert.bind(7, row.destSize);
            insert.bind(8, row.destMtimeMs);
            insert.bind(9, row.copiedMs);
            insert.bind(10, row.jobId);
            insert.step();
            // In the same transaction as the insert: after a crash either both the import and the
            // done state are stored, or neither.
            if (itemIndex >= 0) {
                SqliteStatement update(*db, "UPDATE job_items SET state='done', error=NULL WHERE job_id=?1 AND idx=?2");
                update.bind(1, row.jobId);
                update.bind(2, qint64(itemIndex));
                update.step();
            }
        });
    }

    // Serves new and resumed jobs alike. If the id exists, OR IGNORE keeps the stored options,
    // start time and item states, so items 0 and 1 that were done stay done even when the given
    // job lists them as pending.
    bool startJob(const Job& job) {
        return write([&] {
            SqliteStatement insert(*db,
                                   "INSERT OR IGNORE INTO jobs(id, udid, options, status, started_ms) "
                                   "VALUES(?1, ?2, ?3, 'running', ?4)");
            insert.bind(1, job.id);
            insert.bind(2, udidKey(job.udid));
            insert.bind(3, optionsText(job.options));
            insert.bind(4, QDateTime::currentMSecsSinceEpoch());
            insert.step();
            SqliteStatement item(*db, "INSERT OR IGNORE INTO job_items(job_id, idx, phone_path, state) "
                                      "VALUES(?1, ?2, ?3, ?4)");
            for (qsizetype i = 0; i < job.items.size(); ++i) {
                // SQLite refuses to bind values to a statement that has been stepped and not
                // reset.
                item.reset();
                item.bind(1, job.id);
                item.bind(2, qint64(i));
                item.bind(3, job.items[i].path);
                item.bind(4, stateName(job.items[i].state));
                item.step();
            }
            // The insert above leaves an existing row alone, so a resumed job would stay
            // 'interrupted' without this.
            SqliteStatement running(*db, "UPDATE jobs SET status='running', finished_ms=NULL WHERE id=?1");
            running.bind(1, job.id);
            running.step();
        });
    }

    bool setItemState(const QString& jobId, int itemIndex, ItemState state, const QString& error) {
        return write([&] {
            SqliteStatement update(*db, "UPDATE job_items SET state=?1, error=?2 WHERE job_id=?3 AND idx=?4");
            update.bind(1, stateName(state));
            // No error text is stored as NULL, which also clears the message of an earlier
            // failure.
            if (error.isEmpty())
                update.bindNull(2);
            else
                update.bind(2, error);
            update.bind(3, jobId);
            update.bind(4, qint64(itemIndex));
            update.step();
        });
    }

    // An id that is not in the table changes no row and still gives true: the result tells only
    // that the transaction went through.
    bool setJobStatus(const QString& jobId, const QString& status) {
        return write([&] {
            SqliteStatement update(*db, "UPDATE jobs SET status=?1, finished_ms=?2 WHERE id=?3");
            update.bind(1, status);
            update.bind(2, QDateTime::currentMSecsSinceEpoch());
            update.bind(3, jobId);
            update.step();
        });
    }

    // A failed read gives the same empty value as a read that found nothing, so callers cannot
    // tell the two apart. Results gathered before the error are dropped.
    template <typename T>
    T read(const std::function<T()>& body) {
        if (!ensureOpen())
            return T();
        try {
            return body();
        } catch (const SqliteError& e) {
            handleFailure(e.message());
            return T();
        }
    }

    QSet<QString> importedPaths(const QString& udid, const QList<ItemKey>& items) {
        return read<QSet<QString>>([&] {
            // Points into items, which outlives the body. If a path is listed twice, the later
            // entry is the one compared.
            QHash<QString, const ItemKey*> byPath;
            byPath.reserve(items.size());
            for (const ItemKey& item : items)
                byPath.insert(item.path, &item);
            QSet<QString> imported;
            DestinationCheck check;
            SqliteStatement select(*db,
                                   "SELECT phone_path, listed_size, capture_ms, listed_ms, dest_path, dest_size "
                                   "FROM imports WHERE udid=?1");
            select.bind(1, udidKey(udid));
            while (select.step()) {
                const QString phonePath = textOf(select, 0);
                const auto it = byPath.constFind(phonePath);
                // The cheap tests come first, so the disk is asked only for rows that match a
                // wanted item. Once one row of a path has passed, its other rows are skipped; one
                // that fails leaves the chance to the next.
                if (it == byPath.cend() || imported.contains(phonePath))
                    continue;
                if (!sameItem(**it, select.int64(1), optionalInt(select, 2), optionalInt(select, 3)))
                    continue;
                // The destination file is still there with the recorded size.
                if (!check.isFile(select.utf8(4), select.int64(5)))
                    continue;
                imported.insert(phonePath);
            }
            return imported;
        });
    }

    // The job's udid comes back in the form udidKey gives it, not as the caller once wrote it.
    QList<Job> interruptedJobs(const QString& udid) {
        return read<QList<Job>>([&] {
            QList<Job> jobs;
            SqliteStatement select(*db, "SELECT id, udid, options, status FROM jobs "
                                        "WHERE udid=?1 AND status='interrupted' ORDER BY started_ms, id");
            select.bind(1, udidKey(udid));
            while (select.step()) {
                Job job;
                job.id = textOf(select, 0);
                job.udid = textOf(select, 1);
                job.options = optionsFrom(textOf(select, 2));
                job.status = textOf(select, 3);
                jobs.append(std::move(job));
            }
            // Prepared once and reset for each job. Ordering by idx restores the item order of
            // startJob, so a place in job.items matches the itemIndex of later calls as long as no
            // row is missing.
            SqliteStatement items(*db, "SELECT phone_path, state FROM job_items WHERE job_id=?1 ORDER BY idx");
            for (Job& job : jobs) {
                items.reset();
                items.bind(1, job.id);
                while (items.step())
                    job.items.append(JobItem{textOf(items, 0), stateFrom(items.utf8(1))});
            }
            return jobs;
        });
    }

    // Returns the whole history of a phone in the order of insertion, including rows whose files
    // have since gone.
    QList<Row> rows(const QString& udid) {
        return read<QList<Row>>([&] {
            QList<Row> rows;
            SqliteStatement select(*db,
                                   "SELECT udid, phone_path, listed_size, capture_ms, listed_ms, dest_path, "
                                   "dest_size, dest_mtime_ms, copied_ms, job_id FROM imports WHERE udid=?1 "
                                   "ORDER BY id");
            select.bind(1, udidKey(udid));
            while (select.step()) {
                Row row;
                row.udid = textOf(select, 0);
                row.phonePath = textOf(select, 1);
                row.listedSize = select.int64(2);
                row.captureMs = optionalInt(select, 3);
                row.listedMs = optionalInt(select, 4);
                row.destPath = textOf(select, 5);
                row.destSize = select.int64(6);
                row.destMtimeMs = select.int64(7);
                row.copiedMs = select.int64(8);
                row.jobId = textOf(select, 9);
                rows.append(std::move(row));
            }
            return rows;
        });
    }
};

QString ImportJournal::defaultPath() {
    return QDir(Paths::supportDir()).filePath(QStringLiteral("import-journal.sqlite"));
}

// Brings the spellings of one id together: " 00ab-12cd " becomes "00AB12CD". Both writing and
// looking up go through it; a query with the raw id would miss the rows.
QString ImportJournal::udidKey(const QString& udid) {
    QString key = udid.trimmed().toUpper();
    key.remove(QLatin1Char('-'));
    return key;
}

// Decides whether a stored row means the same item as the phone lists now, by size first and then
// by the best date both sides have.
bool ImportJournal::sameItem(const ItemKey& item, qint64 listedSize, std::optional<qint64> captureMs,
                             std::optional<qint64> listedMs) {
    // An item of unknown or zero size never matches, so it is never reported as imported.
    if (item.listedSize != listedSize || listedSize <= 0)
        return false;
    // When both sides have a capture time, it alone decides; a changed listed date does not matter
    // then.
    if (item.captureMs && captureMs)
        return *item.captureMs == *captureMs;
    // The key has a capture time but the row has none, so the listed date is compared instead. A
    // row without a listed date does not match, as an empty optional never equals a number.
    if (!item.listedMs && item.listedAt && item.listedAt->isValid())
        return listedMs == item.listedAt->toMSecsSinceEpoch();
    return item.listedMs == listedMs;
}

// With a valid creation date the key gets captureMs, and the modification date is kept unconverted
// in listedAt until sameItem needs it. With only a modification date the key gets listedMs, and
// with neither it has no date at all.
ImportJournal::ItemKey ImportJournal::keyOf(const MediaItem& item) {
    ItemKey key;
    key.path = item.path;
    key.listedSize = item.listedSize;
    const bool created = item.created && item.created->isValid();
    const bool listed = item.modified && item.modified->isValid();
    const qint64 date = item.effectiveDateMs();
    if (created)
        key.captureMs = date;
    if (listed && !created)
        key.listedMs = date;
    else if (listed)
        key.listedAt = *item.modified;
    return key;
}

ImportJournal::ImportJournal(QString path) : path_(std::move(path)), worker_(std::make_shared<Worker>()) {
    worker_->path = path_;
    // One thread, kept for the journal's life: the connection stays with it.
    pool_.setMaxThreadCount(1);
    // A negative timeout keeps an idle thread from expiring.
    pool_.setExpiryTimeout(-1);
}

// Tasks already queued run to their end first, so records handed over just before the exit are not
// lost. This blocks the calling thread meanwhile.
ImportJournal::~ImportJournal() {
    pool_.waitForDone();
}

void ImportJournal::waitForIdle() {
    pool_.waitForDone();
}

// Optional, as each read and write opens the journal itself; it brings the cost of the check
// forward and tells whether the journal can be used.
QFuture<bool> ImportJournal::open() {
    return QtConcurrent::run(&pool_, [w = worker_] { return w->ensureOpen(); });
}

// With one thread, tasks run in the order they were queued, so an import recorded after startJob
// finds its item row.
QFuture<bool> ImportJournal::recordImport(Row row, int itemIndex) {
    return QtConcurrent::run(&pool_, [w = worker_, row = std::move(row), itemIndex] {
        return w->recordImport(row, itemIndex);
    });
}

QFuture<bool> ImportJournal::startJob(Job job) {
    return QtConcurrent::run(&pool_, [w = worker_, job = std::move(job)] { return w->startJob(job); });
}

QFuture<bool> ImportJournal::setItemState(QString jobId, int itemIndex, ItemState state, QString error) {
    return QtConcurrent::run(&pool_, [w = worker_, jobId = std::move(jobId), itemIndex, state,
                                      error = std::move(error)] {
        return w->setItemState(jobId, itemIndex, state, error);
    });
}

QFuture<bool> ImportJournal::setJobStatus(QString jobId, QString status) {
    return QtConcurrent::run(&pool_, [w = worker_, jobId = std::move(jobId), status = std::move(status)] {
        return w->setJobStatus(jobId, status);
    });
}

QFuture<QSet<QString>> ImportJournal::importedPaths(QString udid, QList<ItemKey> items) {
    return QtConcurrent::run(&pool_, [w = worker_, udid = std::move(udid), items = std::move(items)] {
        return w->importedPaths(udid, items);
    });
}

QFuture<QList<ImportJournal::Job>> ImportJournal::interruptedJobs(QString udid) {
    return QtConcurrent::run(&pool_, [w = worker_, udid = std::move(udid)] { return w->interruptedJobs(udid); });
}

QFuture<QList<ImportJournal::Row>> ImportJournal::rows(QString udid) {
    return QtConcurrent::run(&pool_, [w = worker_, udid = std::move(udid)] { return w->rows(udid); });
}

}  // namespace corvane
