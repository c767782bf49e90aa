// The Photos database half of the device session: reading Photos.sqlite
// straight from the phone or out of a local backup (switching the backup
// encryption off and on again around it), parsing it on a worker thread and
// merging it into the scanned items.
#include "providers/device_provider.h"

#include "core/platform/paths.h"
#include "core/platform/remove_tree.h"
#include "providers/settings_provider.h"
#include "services/afc_backend.h"
#include "services/backup_exception.h"
#include "services/backup_service.h"
#include "services/device_service.h"
#include "services/photos_db_exception.h"
#include "services/tool_exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

#include <exception>
#include <variant>

namespace corvane {

namespace {

// Fills the session's Photos database by two routes that meet in `_applyDb`: a direct read from
// the phone, which ends idle and answers false when it cannot be done, and a local backup, which
// reports failures in the load state. The work runs as coroutines on the session's thread, with
// the parse itself on a worker. After a suspension they test a `QPointer` and compare
// `dbGeneration_` with the value noted at the start, so an outdated load leaves a newer session's
// state alone. `prepareDbLoad` comes before `loadPhotoDatabase`, which brackets
// `loadThroughBackup` with the switching on of encryption.
const QString kDbFile = QStringLiteral("Photos.sqlite");

// The text a log line or an error shows for a failure.
QString failureText(const std::exception_ptr& failure) {
    // Handlers are tried from top to bottom, so the general `std::exception` one has to stay below
    // the specific types, whose own text is wanted.
    try {
        std::rethrow_exception(failure);
    } catch (const PhotosDbException& e) {
        return e.message();
    } catch (const BackupException& e) {
        return e.message();
    } catch (const ToolFailedException& e) {
        return e.text();
    } catch (const ToolNotFoundException& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// What the worker hands back: the whole database or the reader's message.
using ParseOutcome = std::variant<std::shared_ptr<const PhotoDatabase>, QString>;

// Failures come back as values because QtConcurrent would turn an ordinary C++ exception from the
// worker into a `QUnhandledException` and the reader's message would be lost to a typed handler.
ParseOutcome parseFile(QString path) {
    try {
        return std::make_shared<const PhotoDatabase>(PhotosDbParser().parse(path));
    } catch (const PhotosDbException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// Parses the file at `path` on a worker thread: only the path goes in, the
// whole database comes back. Throws PhotosDbException with the reader's
// message.
QCoro::Task<std::shared_ptr<const PhotoDatabase>> parseInBackground(QString path) {
    QFuture<ParseOutcome> future = QtConcurrent::run(parseFile, path);
    // Awaiting first means that `result()` below finds a finished future and does not block the
    // calling thread.
    co_await future;
    ParseOutcome outcome = future.result();
    // The message becomes an exception again on the awaiting side, so callers handle a parse
    // failure and a copy failure in the same catch block.
    if (auto* message = std::get_if<QString>(&outcome))
        throw PhotosDbException(*message);
    co_return std::get<std::shared_ptr<const PhotoDatabase>>(std::move(outcome));
}

// Drops the oldest lines first: with a limit of 400, a log of 403 lines loses its first 3, and one
// of 400 or fewer comes back unchanged.
QStringList keepLast(QStringList log) {
    if (log.size() > DbLoadState::kMaxLog)
        log.erase(log.begin(), log.begin() + (log.size() - DbLoadState::kMaxLog));
    return log;
}

// Copies of a state with some fields replaced (percent and error: an
// empty optional clears them).
DbLoadState withPhase(const DbLoadState& s, DbPhase phase) {
    DbLoadState::Changes c;
    c.phase = phase;
    return s.copyWith(c);
}

DbLoadState withPhasePercent(const DbLoadState& s, DbPhase phase, std::optional<double> percent) {
    DbLoadState::Changes c;
    c.phase = phase;
    c.percent = percent;
    return s.copyWith(c);
}

DbLoadState withPhaseError(const DbLoadState& s, DbPhase phase, const QString& error) {
    DbLoadState::Changes c;
    c.phase = phase;
    c.error = std::optional<QString>(error);
    return s.copyWith(c);
}

DbLoadState withPercent(const DbLoadState& s, std::optional<double> percent) {
    DbLoadState::Changes c;
    c.percent = percent;
    return s.copyWith(c);
}

DbLoadState withLine(const DbLoadState& s, const QString& message, QStringList log) {
    DbLoadState::Changes c;
    c.message = message;
    c.log = std::move(log);
    return s.copyWith(c);
}

}  // namespace

// ---- state helpers ---------------------------------------------------------

void DeviceProvider::setDbLoad(DbLoadState state) {
    dbLoad_ = std::move(state);
    Q_EMIT changed();
}

void DeviceProvider::setDbPhase(DbPhase phase) { setDbLoad(withPhase(dbLoad_, phase)); }

// Works on a copy of the log and stores the trimmed result in one step, so listeners see the new
// message and the new log together. Each line costs one `changed()`.
void DeviceProvider::_dbLog(const QString& line) {
    QStringList log = dbLoad_.log;
    log.append(line);
    setDbLoad(withLine(dbLoad_, line, keepLast(std::move(log))));
}

QString DeviceProvider::_dbWorkDir(const QString& udid) const {
    // One folder for each UDID keeps the databases of different phones apart, and lets a failed
    // read remove its own folder without touching another phone's. The path is created again here
    // after such a removal.
    const QString dir = QDir(Paths::supportDir()).filePath(QStringLiteral("PhotosDb/") + udid);
    QDir().mkpath(dir);
    return dir;
}

// The folder comes from the settings store when there is one; without it, backups go to `Backups`
// in the support folder, which is created on demand.
QCoro::Task<QString> DeviceProvider::resolveBackupRoot() {
    if (settings_)
        co_return co_await settings_->resolveBackupDir();
    const QString dir = QDir(Paths::supportDir()).filePath(QStringLiteral("Backups"));
    QDir().mkpath(dir);
    co_return dir;
}

QString DeviceProvider::dbPhaseName() const { return corvane::dbPhaseName(dbLoad_.phase); }

// ---- immediate operations --------------------------------------------------

void DeviceProvider::failDbLoad(const QString& error) {
    setDbLoad(withPhaseError(dbLoad_, DbPhase::failed, error));
}

// Only requests the end; the running coroutine notices it and sets the cancelled phase itself. A
// backup load looks at the backup service's cancel flag after the encryption switch and again
// before parsing.
void DeviceProvider::cancelDbLoad() {
    backups()->cancel();
    if (dbLoad_.phase == DbPhase::readingDevice) {
        // Set before the abort, so that the resumed read finds the flag whether the abort shows up
        // as an empty result or as an exception.
        dbCancelled_ = true;
        if (backend_)
            backend_->abortActive(dbAbortTag_);
    }
}

// Clears progress, log and error only. The applied database and the items merged with it stay as
// they are.
void DeviceProvider::resetDbState() { setDbLoad(DbLoadState{}); }

// ---- merging ---------------------------------------------------------------

void DeviceProvider::_applyDb(std::shared_ptr<const PhotoDatabase> db) {
    // Stored before the merge because `_recountMissingFiles` and `parsedLine` read the database
    // from this member. `db` must not be null: it is dereferenced on the next line.
    photoDb_ = std::move(db);
    const PhotoDatabase& database = *photoDb_;

    // The raw pointers stay valid because `items_` holds the shared ones and is not changed during
    // the merge.
    QHash<QString, MediaItem*> byPath;
    byPath.reserve(items_.size());
    for (const MediaItemPtr& item : items_)
        byPath.insert(item->path, item.get());

    // A live photo's .MOV is its motion half unless the database lists it as
    // an asset of its own; then both become ordinary items.
    for (const MediaItemPtr& item : items_) {
        if (!item->pairedVideo)
            continue;
        MediaItem* video = byPath.value(*item->pairedVideo);
        if (!video)
            continue;
        // Example: a live photo points to a .MOV. If the database has no asset under the .MOV's
        // key, the video is marked as the motion half. If it has one, the link and its size are
        // cleared, and the live photo becomes a plain photo beside an independent video.
        if (!database.assets.contains(video->dbKey())) {
            video->isPairedVideo = true;
        } else {
            video->isPairedVideo = false;
            item->pairedVideo.reset();
            item->pairedVideoSize = 0;
            if (item->type == MediaType::livePhoto)
                item->type = MediaType::photo;
        }
    }

    // Turns the albums' key lists round into a set of album ids for each key, so the item loop
    // needs one lookup instead of a search through the albums.
    QHash<QString, decltype(MediaItem::albumIds)> albumsByKey;
    for (const Album& album : database.albums) {
        if (album.id < 0)
            continue;
        for (const QString& key : album.assetKeys)
            albumsByKey[key].insert(album.id);
    }

    for (const MediaItemPtr& ptr : items_) {
        MediaItem& item = *ptr;
        const QString key = item.dbKey();
        const auto asset = database.assets.constFind(key);
        // An item the database does not know keeps what it had, including flags and albums from an
        // earlier merge.
        if (asset == database.assets.cend())
            continue;
        // These flags are overwritten each time, so merging a newer database carries over a change
        // such as a photo no longer being a favourite.
        item.hidden = asset->hidden;
        item.favorite = asset->favorite;
        item.trashed = asset->trashed;
        // The database's capture date replaces the item's, but a missing one does not erase a date
        // already there.
        if (asset->created)
            item.created = asset->created;
        // From here to the size, values only fill gaps: what the item already has wins over the
        // database. A width of 4032 already known stays, while an item without one takes the
        // asset's.
        if (!item.width)
            item.width = asset->width;
        if (!item.height)
            item.height = asset->height;
        if (!item.duration)
            item.duration = asset->duration;
        if (!item.latitude)
            item.latitude = asset->latitude;
        if (!item.longitude)
            item.longitude = asset->longitude;
        if (item.size == 0 && asset->fileSize)
            item.size = *asset->fileSize;
        // Replaces the whole set; a key that is in no album gets an empty one, which removes
        // memberships from an earlier merge.
        item.albumIds = albumsByKey.value(key);
        // Has to follow the assignment of `created`, so that the item's date value is refreshed
        // from the merged data.
        item.refreshDateMs();
    }

    // Items are changed in place and the list keeps its length, so the revision is what tells
    // readers that the content differs. The caller sends the notification.
    ++libraryRevision_;
    _recountMissingFiles();
    // Capture dates may have changed what counts as imported.
    if (stage_ == ConnectionStage::ready)
        refreshImported(false);
}

// Counts database assets without a file in the scan. Trashed assets are left out: with assets A, B
// and a trashed C, and only A among the items, the result is 1, for B. Without a database the
// count is 0.
void DeviceProvider::_recountMissingFiles() {
    if (!photoDb_) {
        missingFiles_ = 0;
        return;
    }
    QSet<QString> keys;
    keys.reserve(items_.size());
    for (const MediaItemPtr& item : items_)
        keys.insert(item->dbKey());
    int missing = 0;
    for (auto it = photoDb_->assets.cbegin(); it != photoDb_->assets.cend(); ++it)
        missing += !it->trashed && !keys.contains(it.key()) ? 1 : 0;
    missingFiles_ = missing;
}

QString DeviceProvider::parsedLine() const {
    return QStringLiteral("Parsed %1 assets, %2 albums, %3 hidden")
        .arg(photoDb_->assets.size())
        .arg(photoDb_->albums.size())
        .arg(photoDb_->hiddenCount());
}

// ---- the direct read -------------------------------------------------------

QCoro::Task<bool> DeviceProvider::loadPhotoDatabaseFromDevice() {
    // False here means the same to a caller as an unreadable phone: this call has not loaded
    // anything.
    if (!selectedUdid_ || !backend_ || dbLoad_.busy())
        co_return false;
    // Becomes null when the session is destroyed during a wait. It has to be tested before the
    // first use of a member after each `co_await`.
    const QPointer<DeviceProvider> self(this);
    dbCancelled_ = false;
    // Compared after each wait: a different value means that this attempt has been superseded, and
    // it then ends with true and without touching the state.
    const int generation = dbGeneration_;
    // The new phase is set before the first suspension, so a second call finds the load busy. The
    // log of earlier attempts is carried on; percent, message and error start empty.
    setDbLoad(DbLoadState{DbPhase::readingDevice, std::nullopt, QString(), dbLoad_.log, std::nullopt});

    // The backend and the parser are held by this frame, so a device reset
    // meanwhile cannot pull them away.
    const std::shared_ptr<AfcBackend> backend = backend_;
    const PhotosDbParser parser = dbParser_;
    QString workDir;
    std::exception_ptr failure;
    try {
        workDir = _dbWorkDir(*selectedUdid_);
        const std::optional<QString> copy = co_await parser.extractFromDevice(backend.get(), workDir, dbAbortTag_);
        if (!self || dbGeneration_ != generation)
            co_return true;
        // Tested before the missing copy, because an aborted read may also yield none and would
        // otherwise be reported as a phone that does not allow the read.
        if (dbCancelled_) {
            // What an aborted read left behind must not serve as the cache.
            removeTree(workDir);
            setDbPhase(DbPhase::cancelled);
            co_return true;
        }
        if (!copy) {
            _dbLog(QStringLiteral("PhotoData is not readable over AFC on this device."));
            // Idle rather than failed: a phone that refuses the direct read is an expected case,
            // answered with false so that the caller can go on to a backup.
            setDbPhase(DbPhase::idle);
            co_return false;
        }
        _dbLog(QStringLiteral("Copied Photos.sqlite from the device (%1 bytes)").arg(QFileInfo(*copy).size()));
        setDbLoad(withPhasePercent(dbLoad_, DbPhase::parsing, std::nullopt));
        std::shared_ptr<const PhotoDatabase> db = co_await parseInBackground(*copy);
        if (!self || dbGeneration_ != generation)
            co_return true;
        _applyDb(std::move(db));
        _dbLog(parsedLine());
        setDbLoad(withPhasePercent(dbLoad_, DbPhase::done, 1.0));
        co_return true;
    } catch (...) {
        // Only stored here, so the handling below runs after the handler has ended and first
        // checks that the session is still the same.
        failure = std::current_exception();
    }
    if (!self || dbGeneration_ != generation)
        co_return true;
    // A copy that could not be made or read must not be loaded as the cache
    // on the next start.
    if (!workDir.isEmpty())
        removeTree(workDir);
    // An abort can also surface as an exception; the flag separates it from a real failure, which
    // gets a log line and the answer false.
    if (dbCancelled_) {
        setDbPhase(DbPhase::cancelled);
        co_return true;
    }
    _dbLog(QStringLiteral("Direct read failed: ") + failureText(failure));
    setDbPhase(DbPhase::idle);
    co_return false;
}

QCoro::Task<> DeviceProvider::refreshPhotoDatabase() {
    if (!backend_ || !selectedUdid_ || dbLoad_.busy())
        co_return;
    // The answer is dropped on purpose: a refused or failed silent read leaves a log line and the
    // idle phase, and no error for the screens.
    co_await loadPhotoDatabaseFromDevice();
}

// Does not touch the load state, so the session is not busy meanwhile and a real load can start
// and finish during the parse.
QCoro::Task<> DeviceProvider::_tryLoadCachedDb() {
    if (photoDb_ || !selectedUdid_)
        co_return;
    const QPointer<DeviceProvider> self(this);
    const int generation = dbGeneration_;
    QString workDir;
    std::exception_ptr failure;
    try {
        workDir = _dbWorkDir(*selectedUdid_);
        const QString path = QDir(workDir).filePath(kDbFile);
        if (!QFileInfo::exists(path))
            co_return;
        std::shared_ptr<const PhotoDatabase> db = co_await parseInBackground(path);
        // A load that finished meanwhile holds a newer database than the cache.
        if (!self || dbGeneration_ != generation || photoDb_)
            co_return;
        _applyDb(std::move(db));
        Q_EMIT changed();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || dbGeneration_ != generation)
        co_return;
    if (!workDir.isEmpty())
        removeTree(workDir);
    // Reported as a poll error, since no load was started whose state could carry it. The folder
    // has been removed above, so the same file does not fail again at the next start.
    pollError_ = failureText(failure);
    Q_EMIT changed();
}

// ---- loading through a backup ----------------------------------------------

QCoro::Task<bool> DeviceProvider::prepareDbLoad(bool useExisting) {
    if (!selectedUdid_)
        co_return false;
    const QPointer<DeviceProvider> self(this);
    // Copied because the selection may change during the waits below, and the answers must concern
    // the phone that was asked about.
    const QString udid = *selectedUdid_;
    const int generation = dbGeneration_;
    setDbLoad(DbLoadState{DbPhase::checking, std::nullopt, QString(), dbLoad_.log, std::nullopt});
    std::exception_ptr failure;
    try {
        const QString root = co_await resolveBackupRoot();
        if (!self || dbGeneration_ != generation)
            co_return false;
        // A wish to use an existing backup counts only if there is one. Otherwise the check goes
        // on as for a new backup, which is the same choice `loadThroughBackup` makes.
        if (useExisting && BackupService::existingBackup(root, udid)) {
            const bool encrypted = co_await backups()->isBackupEncrypted(root, udid);
            if (!self || dbGeneration_ != generation)
                co_return false;
            if (encrypted) {
                setDbLoad(DbLoadState{DbPhase::failed, std::nullopt, QString(), {}, QStringLiteral("manifest_encrypted")});
                co_return false;
            }
            // Leave the busy checking phase so that the load may start.
            setDbLoad(DbLoadState{});
            co_return true;
        }
        const std::optional<bool> willEncrypt = co_await devices()->backupWillEncrypt(udid);
        if (!self || dbGeneration_ != generation)
            co_return false;
        // Only a definite yes asks for a password. Both "no" and an unknown setting let the load
        // start: an empty optional differs from `optional(true)` and gives true.
        if (willEncrypt != std::optional<bool>(true)) {
            setDbLoad(DbLoadState{});
            co_return true;
        }
        setDbLoad(DbLoadState{DbPhase::needPassword, std::nullopt, QString(), {}, std::nullopt});
        co_return false;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && dbGeneration_ == generation)
        failDbLoad(failureText(failure));
    co_return false;
}

QCoro::Task<> DeviceProvider::loadPhotoDatabase(bool deleteAfter, bool useExisting, std::optional<QString> password,
                                                bool restoreEncryption) {
    if (!selectedUdid_ || dbLoad_.busy())
        co_return;
    const QPointer<DeviceProvider> self(this);
    const QString udid = *selectedUdid_;
    const int generation = dbGeneration_;
    // No password and an empty one mean the same from here on: encryption is not touched.
    const QString secret = password.value_or(QString());
    // Clears a cancel left over from an earlier load, which would otherwise end this one at its
    // first check. It has to come before any step that can be cancelled.
    backups()->resetCancel();

    // Failures have already been turned into load state inside, so the result says only whether
    // encryption must be dealt with now.
    const bool switchedOff = co_await loadThroughBackup(udid, generation, deleteAfter, useExisting, secret);
    if (!self || !switchedOff)
        co_return;
    if (!restoreEncryption) {
        // Left off on purpose: nothing to warn about later.
        try {
            co_await recordEncryptionOff(udid, std::nullopt);
        } catch (...) {
            // The warning then shows once more; it says nothing wrong.
        }
        co_return;
    }

    // Encryption goes back on even for a device that has gone meanwhile;
    // only the state updates are skipped then.
    const DbPhase remembered = dbLoad_.phase;
    if (dbGeneration_ == generation)
        setDbPhase(DbPhase::restoringEncryption);
    QString output;
    std::exception_ptr failure;
    try {
        // The record is cleared only after the phone has accepted the change. If this call throws,
        // the record stays and `encryptionLeftOff` goes on reporting the phone.
        output = co_await backups()->setEncryption(udid, true, secret);
        if (self)
            co_await recordEncryptionOff(udid, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || dbGeneration_ != generation)
        co_return;
    if (failure)
        _dbLog(QStringLiteral("Could not re-enable encryption: ") + failureText(failure));
    else if (!output.trimmed().isEmpty())
        _dbLog(output.trimmed());
    setDbPhase(remembered);
}

QCoro::Task<> DeviceProvider::recordEncryptionOff(QString udid, std::optional<QDateTime> since) {
    if (settings_)
        co_await settings_->setEncryptionOffSince(udid, since);
}

// A record also exists while a load has encryption off for its own backup; the busy and restoring
// checks keep that normal state from showing as a warning.
bool DeviceProvider::encryptionLeftOff() const {
    return settings_ && selectedUdid_ && !dbLoad_.busy() && !restoringEncryption_ &&
           settings_->encryptionOffSince(*selectedUdid_).has_value();
}

QDateTime DeviceProvider::encryptionOffSinceTime() const {
    if (!settings_ || !selectedUdid_)
        return {};
    return settings_->encryptionOffSince(*selectedUdid_).value_or(QDateTime());
}

QCoro::Task<QString> DeviceProvider::restoreBackupEncryption(QString password) {
    if (!selectedUdid_ || dbLoad_.busy() || restoringEncryption_)
        co_return QStringLiteral("busy");
    const QPointer<DeviceProvider> self(this);
    const QString udid = *selectedUdid_;
    // Set before the first suspension, so a second call made meanwhile is answered with "busy".
    restoringEncryption_ = true;
    Q_EMIT changed();
    QString result;
    try {
        co_await backups()->setEncryption(udid, true, password);
        if (self)
            co_await recordEncryptionOff(udid, std::nullopt);
    } catch (...) {
        result = failureText(std::current_exception());
    }
    if (!self)
        co_return result;
    // Cleared without comparing the generation: the flag belongs to this call, not to the selected
    // phone, and would otherwise block later restores.
    restoringEncryption_ = false;
    Q_EMIT changed();
    co_return result;
}

// The result must be right on each way out, because the caller switches encryption on again only
// for true. The generation is passed in so that both coroutines measure against the same start.
QCoro::Task<bool> DeviceProvider::loadThroughBackup(QString udid, int generation, bool deleteAfter, bool useExisting,
                                                    QString password) {
    const QPointer<DeviceProvider> self(this);
    bool switchedOff = false;
    std::exception_ptr failure;
    try {
        const QString root = co_await resolveBackupRoot();
        if (!self)
            co_return switchedOff;
        if (dbGeneration_ != generation)
            co_return switchedOff;
        const bool fromExisting = useExisting && BackupService::existingBackup(root, udid);
        if (!fromExisting) {
            if (!password.isEmpty()) {
                setDbLoad(DbLoadState{DbPhase::disablingEncryption, std::nullopt, QString(), dbLoad_.log, std::nullopt});
                // Recorded first, so that a crash or a kill before encryption
                // is back on leaves a trace that the next start reports.
                try {
                    co_await recordEncryptionOff(udid, QDateTime::currentDateTimeUtc());
                } catch (...) {
                    if (self && dbGeneration_ == generation)
                        failDbLoad(failureText(std::current_exception()));
                    co_return false;
                }
                if (!self)
                    co_return false;
                QString output;
                // Carries the refusal out of the handler, since C++ does not allow `co_await`
                // inside a catch block and the record may have to be cleared with one.
                std::optional<QString> refused;
                try {
                    output = co_await backups()->setEncryption(udid, false, password);
                } catch (const BackupException& e) {
                    refused = e.message();
                }
                if (refused) {
                    // A refused password leaves encryption as it was; after
                    // any other failure it may be off, and the record stays.
                    if (self && *refused == QLatin1String("wrong_password")) {
                        try {
                            co_await recordEncryptionOff(udid, std::nullopt);
                        } catch (...) {
                            // A stale record only brings the warning once more.
                        }
                    }
                    if (self && dbGeneration_ == generation)
                        failDbLoad(*refused);
                    co_return false;
                }
                if (!self)
                    co_return true;
                // Set as soon as the switch has succeeded, so that later exits, including those
                // after an exception, report it to the caller.
                switchedOff = true;
                // The phone may have been changed during the switch; true still goes back, so that
                // encryption is switched on again for the UDID this load began with.
                if (dbGeneration_ != generation)
                    co_return switchedOff;
                if (!output.trimmed().isEmpty())
                    _dbLog(output.trimmed());
                // A cancel pressed while the switch ran is honoured now.
                if (backups()->isCancelled()) {
                    setDbPhase(DbPhase::cancelled);
                    co_return switchedOff;
                }
            }

            // No overall figure until the phone gives one: the bar starts
            // indeterminate and the files are counted meanwhile.
            setDbLoad(DbLoadState{DbPhase::backingUp, std::nullopt, QString(), dbLoad_.log, std::nullopt});
            backupFiles_ = -1;
            // Reset before the stream starts, so that a loss noted during an earlier backup is not
            // taken for one in this run.
            backupPhoneLost_ = false;
            bool failedSeen = false;
            bool cancelledSeen = false;
            auto stream = backups()->backup(udid, root);
            for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
                if (!self)
                    co_return switchedOff;
                if (dbGeneration_ != generation)
                    continue;  // read on to the end, but leave the new session's state alone
                const BackupProgress& event = *it;
                switch (event.phase) {
                case BackupPhase::failed:
                    if (!event.message.isEmpty())
                        _dbLog(event.message);
                    // Only noted here; the stream is read to its end and the outcome is decided
                    // after the loop, where the causes are ranked.
                    failedSeen = true;
                    break;
                case BackupPhase::finished:
                    dbLoad_ = withPercent(dbLoad_, 1.0);
                    break;
                case BackupPhase::cancelled:
                    cancelledSeen = true;
                    break;
                case BackupPhase::starting:
                case BackupPhase::preparing:
                case BackupPhase::receiving: {
                    // Stored before `setDbLoad`, whose notification then covers the new file count
                    // as well.
                    if (event.files)
                        backupFiles_ = *event.files;
                    const std::optional<double> percent = event.percent;
                    if (event.message.isEmpty()) {
                        setDbLoad(withPercent(dbLoad_, percent));
                        break;
                    }
                    QStringList log = dbLoad_.log;
                    const QString percentSign = QStringLiteral("%");
                    // Successive percent lines overwrite each other to keep the log short: after
                    // "12%" a "13%" replaces that line, while a line without a percent sign is
                    // appended and the next percent line starts anew below it.
                    if (!log.isEmpty() && log.last().contains(percentSign) && event.message.contains(percentSign))
                        log.last() = event.message;
                    else
                        log.append(event.message);
                    setDbLoad(DbLoadState{dbLoad_.phase, percent, event.message, keepLast(std::move(log)),
                                          dbLoad_.error});
                    break;
                }
                }
            }
            if (!self || dbGeneration_ != generation)
                co_return switchedOff;
            // Tested first because the poll stops the backup when the phone vanishes, and the
            // stream may then report a cancel that the user did not ask for.
            if (backupPhoneLost_) {
                backupPhoneLost_ = false;
                _dbLog(QStringLiteral("The phone was disconnected during the backup."));
                setDbLoad(withPhaseError(dbLoad_, DbPhase::failed, QStringLiteral("phone_disconnected")));
                co_return switchedOff;
            }
            // A cancel takes precedence when the stream has reported a failure too.
            if (cancelledSeen) {
                setDbPhase(DbPhase::cancelled);
                co_return switchedOff;
            }
            if (failedSeen) {
                setDbLoad(withPhaseError(dbLoad_, DbPhase::failed, QStringLiteral("backup_failed")));
                co_return switchedOff;
            }
        }

        // Also covers the path with an existing backup, which skips the loop above and has not
        // looked at the cancel flag before.
        if (backups()->isCancelled()) {
            setDbPhase(DbPhase::cancelled);
            co_return switchedOff;
        }
        setDbLoad(withPhasePercent(dbLoad_, DbPhase::parsing, std::nullopt));
        // The same folder the direct read uses, so the copy taken from the backup can serve
        // `_tryLoadCachedDb` at a later start.
        const QString workDir = _dbWorkDir(udid);
        const PhotosDbParser parser = dbParser_;
        const QString copy = co_await parser.extractFromBackup(QDir(root).filePath(udid), workDir);
        if (!self || dbGeneration_ != generation)
            co_return switchedOff;
        std::shared_ptr<const PhotoDatabase> db = co_await parseInBackground(copy);
        if (!self || dbGeneration_ != generation)
            co_return switchedOff;
        _applyDb(std::move(db));
        _dbLog(parsedLine());
        // Comes after the merge, so the backup is given up only once its database has been read
        // and applied.
        if (deleteAfter) {
            try {
                co_await backups()->deleteBackup(root, udid);
            } catch (...) {
                // The database is loaded; a backup left on disk is no failure.
            }
            if (!self || dbGeneration_ != generation)
                co_return switchedOff;
        }
        // Set after the deletion, so the load does not show as done while the backup is still
        // being removed.
        setDbLoad(withPhasePercent(dbLoad_, DbPhase::done, 1.0));
        co_return switchedOff;
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure is shown only to the session that started the load, but `switchedOff` goes back in
    // either case so that encryption is still restored.
    if (self && dbGeneration_ == generation)
        failDbLoad(failureText(failure));
    co_return switchedOff;
}

}  // namespace corvane
