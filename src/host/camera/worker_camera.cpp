/*
 * Drives a blocking camera store from the main thread by posting tasks to a worker and sending
 * results back through toMain. Opening a session starts a breadth-first walk that fills the
 * catalogue folder by folder. A refresh walks again and a delete lists the folders it touched, and
 * both merge their findings through the same replace-by-folder step. The catalogue, its percent
 * and the failed folders change only in callbacks passed to toMain, while tasks hold their own
 * shared copies of the store and flags. Callbacks that touch the camera first check a QPointer,
 * since it may be gone by then.
 */
#include "host/camera/worker_camera.h"

#include "host/camera/camera_store.h"
#include "host/camera/camera_worker.h"
#include "host/ptp_log.h"
#include "host/ptp_names.h"

#include <QPointer>
#include <QSet>

#include <deque>

namespace corvane::host {

namespace {

const QString kIncomplete = QStringLiteral("catalog_incomplete");

// Only a folder without a trailing slash gets one: "/" and "DCIM" give "/DCIM", "/DCIM" and "100"
// give "/DCIM/100".
QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The reason a folder that failed to list gives the names it may hold.
QString folderReason(const StoreError& error) {
    // These three reasons pass through unchanged; any other, an empty one included, becomes
    // catalog_incomplete.
    if (error.reason == QLatin1String("device_busy") || error.reason == QLatin1String("device_disconnected") ||
        error.reason == QLatin1String("timeout"))
        return error.reason;
    return kIncomplete;
}

// Why one file was not deleted, from the store's error.
QString fileReason(const StoreError& error) {
    return error.reason.isEmpty() ? QStringLiteral("delete_refused") : error.reason;
}

// Which folders a walk lists the files of: every folder, or those that may
// hold files of the given months (month folders of those months and every
// folder that is not a month folder).
bool wanted(const QString& folder, const QStringList& months) {
    // An empty list means no filter, not "no months".
    if (months.isEmpty())
        return true;
    const QString month = folderMonth(folder);
    return month.isEmpty() || months.contains(month);
}

// One step of a breadth-first walk: a folder's files (when listed) and
// whether it failed.
struct FolderStep {
    QString folder;
    // False with no failure set means the month filter skipped the files, which an empty list
    // alone could not tell from an empty folder.
    bool filesListed = false;
    QList<CameraFile> files;
    std::optional<QString> failure;  // reason code
    QString failureText;
};

// Walks the store from "/" breadth first, calling step after each folder
// with the number of folders done and known so far. Stops early (false)
// when cancelled.
template <typename Step>
bool walk(CameraStore& store, const std::atomic<bool>& cancelled, const QStringList& months, Step step) {
    std::deque<QString> toList{QStringLiteral("/")};
    // The root is counted from the start, so dividing by this number is always defined.
    int known = 1;
    int done = 0;
    while (!toList.empty()) {
        if (cancelled.load())
            return false;
        FolderStep s;
        s.folder = toList.front();
        toList.pop_front();
        QStringList folders;
        StoreError error;
        bool ok = store.listFolders(s.folder, folders, error);
        if (ok) {
            // Subfolders are queued before the month filter and the file listing, so a skipped
            // folder or a failed file listing does not hide what lies below it.
            for (const QString& sub : folders)
                toList.push_back(joinPath(s.folder, sub));
            known += static_cast<int>(folders.size());
            if (wanted(s.folder, months)) {
                QList<StoreFile> listed;
                ok = store.listFiles(s.folder, listed, error);
                if (ok) {
                    s.filesListed = true;
                    s.files = WorkerCamera::catalogueEntries(s.folder, listed);
                }
            }
        }
        if (!ok) {
            s.failure = folderReason(error);
            s.failureText = error.text;
        }
        ++done;
        // This folder's subfolders are already queued, so an empty queue marks the last step. A
        // root with two empty subfolders gives 1 of 3, 2 of 3, then 3 of 3 as the last.
        step(s, done, known, toList.empty());
    }
    return true;
}

}  // namespace

QList<CameraFile> WorkerCamera::catalogueEntries(const QString& folder, const QList<StoreFile>& listed) {
    const QString month = folderMonth(folder);
    QList<CameraFile> files;
    files.reserve(listed.size());
    for (const StoreFile& f : listed) {
        // The folder's month wins over the capture date; a file with neither gets an empty month.
        const QString fileMonth = !month.isEmpty() ? month : f.captured ? monthOf(*f.captured) : QString();
        files.append(CameraFile{joinPath(folder, f.name), f.name, folder, true, f.size, fileMonth});
    }
    return files;
}

// The two flags live in shared pointers because queued tasks read them and may outlast this
// object.
WorkerCamera::WorkerCamera(QString name, QString serial, std::shared_ptr<CameraStore> store,
                           std::shared_ptr<CameraWorker> worker, QObject* parent)
    : CameraDevice(parent),
      name_(std::move(name)),
      serial_(std::move(serial)),
      store_(std::move(store)),
      worker_(std::move(worker)),
      cancelled_(std::make_shared<std::atomic<bool>>(false)),
      abandoned_(std::make_shared<std::atomic<quint64>>(0)) {}

WorkerCamera::~WorkerCamera() {
    // Set before the closing task is posted, so a running walk or delete stops at its next folder
    // or file and the close does not wait for the whole job.
    cancelled_->store(true);
    // The store is closed and released on the worker thread, after any task
    // still queued for it.
    worker_->post([store = std::move(store_)]() mutable {
        store->close();
        store.reset();
    });
}

void WorkerCamera::requestOpenSession() {
    // A second request while one is pending or the session is open is dropped without a delegate
    // call.
    if (opening_ || sessionOpen_)
        return;
    opening_ = true;
    QPointer<WorkerCamera> self(this);
    worker_->post([self, store = store_, cancelled = cancelled_]() {
        if (cancelled->load())
            return;
        const std::optional<StoreError> error = store->open();
        if (error)
            store->close();
        CameraWorker::toMain([self, error]() {
            if (!self)
                return;
            // Cleared on failure too, so that a refused session can be requested again.
            self->opening_ = false;
            self->refusal_ = error ? error->reason : QString();
            if (!error) {
                self->sessionOpen_ = true;
                // An empty list rather than no value: from here on the catalogue exists and the
                // walk can add to it.
                self->files_ = QList<CameraFile>();
                self->unlisted_.clear();
                self->percent_ = 0;
            }
            if (self->delegate())
                self->delegate()->cameraDidOpenSession(self, error ? std::optional<QString>(error->text) : std::nullopt);
            // The delegate call above may have destroyed the camera, so self is tested again.
            if (!error && self)
                self->buildCatalogue();
        });
    });
}

void WorkerCamera::buildCatalogue() {
    QPointer<WorkerCamera> self(this);
    worker_->post([self, store = store_, cancelled = cancelled_]() {
        // Progress goes out after every folder.
        walk(*store, *cancelled, {}, [&self](const FolderStep& s, int done, int known, bool last) {
            if (s.failure) {
                const QString line = QStringLiteral("listing %1 failed: %2").arg(s.folder, s.failureText);
                CameraWorker::toMain([line]() { ptpLog(line); });
            }
            const int percent = done * 100 / known;
            CameraWorker::toMain([self, s, percent, last]() {
                if (!self || !self->sessionOpen_)
                    return;
                self->files_ = self->files_.value_or(QList<CameraFile>()) + s.files;
                if (s.failure)
                    self->unlisted_.insert(s.folder, *s.failure);
                // The percent can fall as folders turn up: a root with two subfolders gives 1 of
                // 3, 33, and if the first of those holds six more, the next step gives 2 of 9, 22.
                // 100 is kept for the last step.
                self->percent_ = last ? 100 : std::min(percent, 99);
                if (last && self->delegate())
                    self->delegate()->cameraDidBecomeReadyWithCompleteContentCatalog(self);
            });
        });
    });
}

void WorkerCamera::requestRefresh(const QStringList& months, quint64 seq) {
    QPointer<WorkerCamera> self(this);
    worker_->post([self, months, seq, store = store_, cancelled = cancelled_]() {
        // Must come before the walk, so that the folders are read from a fresh listing.
        store->refresh();
        QStringList listed;
        QList<CameraFile> files;
        QHash<QString, QString> failed;
        const bool finished = walk(*store, *cancelled, months, [&](const FolderStep& s, int, int, bool) {
            if (s.filesListed)
                listed.append(s.folder);
            files += s.files;
            if (s.failure)
                failed.insert(s.folder, *s.failure);
        });
        // Only the destructor cancels, so no one is left to receive a reply.
        if (!finished)
            return;
        CameraWorker::toMain([self, listed, files, failed, seq]() {
            if (!self)
                return;
            self->applyListing(listed, files, failed);
            if (self->delegate())
                self->delegate()->cameraDidRefreshCatalog(self, seq);
        });
    });
}

void WorkerCamera::applyListing(const QStringList& listed, const QList<CameraFile>& files,
                                const QHash<QString, QString>& failed) {
    const QSet<QString> replaced(listed.cbegin(), listed.cend());
    // Entries of folders that were not listed stay as they were. If A and B are known and only B
    // was listed, A's entries are kept and B's are replaced, even by nothing when B is now empty.
    if (files_) {
        QList<CameraFile> kept;
        for (const CameraFile& f : *files_)
            if (!replaced.contains(f.folder))
                kept.append(f);
        files_ = kept + files;
    }
    for (const QString& folder : listed)
        unlisted_.remove(folder);
    for (auto it = failed.cbegin(); it != failed.cend(); ++it)
        unlisted_.insert(it.key(), it.value());
}

// The running task compares this number before each file, so a deletion already in progress still
// finishes, and a number from another batch has no effect.
void WorkerCamera::abandonDelete(quint64 seq) { abandoned_->store(seq); }

void WorkerCamera::requestDeleteFiles(const QList<CameraFile>& files, quint64 seq) {
    // One batch runs at a time. The refusal carries its own seq and leaves deleting_ alone, since
    // that flag belongs to the running batch.
    if (!sessionOpen_ || deleting_) {
        QPointer<WorkerCamera> self(this);
        const QString why = sessionOpen_ ? QStringLiteral("another delete is running")
                                         : QStringLiteral("the session is not open");
        CameraWorker::toMain([self, why, seq]() {
            if (self && self->delegate())
                self->delegate()->cameraDidDeleteFiles(self, DeleteReply{seq, why, {}});
        });
        return;
    }
    deleting_ = true;
    QPointer<WorkerCamera> self(this);
    worker_->post([self, files, seq, store = store_, cancelled = cancelled_, abandoned = abandoned_]() {
        QStringList errors;
        QStringList touched;
        QHash<QString, QString> reasons;
        bool stopped = false;
        for (const CameraFile& f : files) {
            if (cancelled->load())
                return;
            // The loop goes on without touching the device so that every remaining file gets a
            // reason. Abandoning a batch of five after two files marks the other three as timeout.
            if (stopped || abandoned->load() == seq) {
                // Not tried: the device went, or the session gave up on this batch.
                if (!reasons.contains(f.id))
                    reasons.insert(f.id, stopped ? QStringLiteral("device_disconnected") : QStringLiteral("timeout"));
                continue;
            }
            // Noted before the attempt, so a folder is listed again even if its deletion fails.
            if (!touched.contains(f.folder))
                touched.append(f.folder);
            StoreError error;
            if (!store->deleteFile(f.folder, f.name, error)) {
                errors.append(QStringLiteral("%1: %2").arg(f.name, error.text));
                reasons.insert(f.id, fileReason(error));
                // Only a lost device ends the attempts; after any other error the next file is
                // still tried.
                stopped = error.reason == QLatin1String("device_disconnected");
            }
        }
        // Confirm by listing again: some drivers report success for a
        // delete that the device refused.
        store->forgetCache();
        QList<CameraFile> relisted;
        QStringList confirmed;
        for (const QString& folder : touched) {
            QList<StoreFile> listed;
            StoreError error;
            if (store->listFiles(folder, listed, error)) {
                confirmed.append(folder);
                relisted += WorkerCamera::catalogueEntries(folder, listed);
            }
        }
        QSet<QString> present;
        for (const CameraFile& f : relisted)
            present.insert(f.id);
        int remaining = 0;
        for (const CameraFile& f : files) {
            // A file counts as gone only if its folder was listed again and no longer shows it. An
            // untouched or unlistable folder proves nothing, so its files count as remaining.
            if (present.contains(f.id) || !confirmed.contains(f.folder)) {
                ++remaining;
                if (!reasons.contains(f.id))
                    reasons.insert(f.id, QStringLiteral("delete_refused"));
            }
        }
        DeleteReply reply{seq, std::nullopt, reasons};
        // The store's own messages take precedence over the count. The error stays unset only when
        // no deletion failed and no file remains.
        if (!errors.isEmpty())
            reply.error = errors.join(QStringLiteral("; "));
        else if (remaining > 0)
            reply.error = QStringLiteral("%1 file(s) still on the device after the delete").arg(remaining);
        // Folders that could not be listed keep their old entries.
        CameraWorker::toMain([self, confirmed, relisted, reply]() {
            if (!self)
                return;
            self->deleting_ = false;
            // No failures are passed on, so a folder that could not be confirmed does not become
            // an unlisted one.
            self->applyListing(confirmed, relisted, {});
            if (self->delegate())
                self->delegate()->cameraDidDeleteFiles(self, reply);
        });
    });
}

}  // namespace corvane::host
