#include "host/camera/worker_camera.h"

#include "host/camera/camera_store.h"
#include "host/camera/camera_worker.h"
#include "host/ptp_log.h"

#include <QPointer>
#include <QSet>

#include <deque>

namespace corvane::host {

namespace {

QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

CameraFile fileAt(const QString& folder, const QString& name) {
    return CameraFile{joinPath(folder, name), name, folder, true};
}

}  // namespace

WorkerCamera::WorkerCamera(QString name, std::shared_ptr<CameraStore> store, std::shared_ptr<CameraWorker> worker,
                           QObject* parent)
    : CameraDevice(parent),
      name_(std::move(name)),
      store_(std::move(store)),
      worker_(std::move(worker)),
      cancelled_(std::make_shared<std::atomic<bool>>(false)) {}

WorkerCamera::~WorkerCamera() {
    cancelled_->store(true);
    // The store is closed and released on the worker thread, after any task
    // still queued for it.
    worker_->post([store = std::move(store_)]() mutable {
        store->close();
        store.reset();
    });
}

void WorkerCamera::requestOpenSession() {
    if (opening_ || sessionOpen_)
        return;
    opening_ = true;
    QPointer<WorkerCamera> self(this);
    worker_->post([self, store = store_, cancelled = cancelled_]() {
        if (cancelled->load())
            return;
        const std::optional<QString> error = store->open();
        if (error)
            store->close();
        CameraWorker::toMain([self, error]() {
            if (!self)
                return;
            self->opening_ = false;
            if (!error) {
                self->sessionOpen_ = true;
                self->files_ = QList<CameraFile>();
                self->percent_ = 0;
            }
            if (self->delegate())
                self->delegate()->cameraDidOpenSession(self, error);
            if (!error && self)
                self->buildCatalogue();
        });
    });
}

void WorkerCamera::buildCatalogue() {
    QPointer<WorkerCamera> self(this);
    worker_->post([self, store = store_, cancelled = cancelled_]() {
        // Breadth first: each folder's subfolders join the known set, then
        // its files are listed; progress goes out after every folder.
        std::deque<QString> toList{QStringLiteral("/")};
        int known = 1;
        int listed = 0;
        while (!toList.empty()) {
            if (cancelled->load())
                return;
            const QString folder = toList.front();
            toList.pop_front();
            QStringList folders;
            QStringList names;
            QString error;
            bool ok = store->listFolders(folder, folders, error);
            if (ok) {
                for (const QString& sub : folders)
                    toList.push_back(joinPath(folder, sub));
                known += static_cast<int>(folders.size());
                ok = store->listFiles(folder, names, error);
            }
            if (!ok) {
                const QString line = QStringLiteral("listing %1 failed: %2").arg(folder, error);
                CameraWorker::toMain([line]() { ptpLog(line); });
            }
            ++listed;
            QList<CameraFile> found;
            for (const QString& n : names)
                found.append(fileAt(folder, n));
            const int percent = listed * 100 / known;
            const bool done = toList.empty();
            CameraWorker::toMain([self, found, percent, done]() {
                if (!self || !self->sessionOpen_)
                    return;
                self->files_ = self->files_.value_or(QList<CameraFile>()) + found;
                self->percent_ = done ? 100 : std::min(percent, 99);
                if (done && self->delegate())
                    self->delegate()->cameraDidBecomeReadyWithCompleteContentCatalog(self);
            });
        }
    });
}

void WorkerCamera::requestDeleteFiles(const QList<CameraFile>& files) {
    if (!sessionOpen_ || deleting_) {
        QPointer<WorkerCamera> self(this);
        const QString why = sessionOpen_ ? QStringLiteral("another delete is running")
                                         : QStringLiteral("the session is not open");
        CameraWorker::toMain([self, why]() {
            if (self && self->delegate())
                self->delegate()->cameraDidDeleteFiles(self, why);
        });
        return;
    }
    deleting_ = true;
    QPointer<WorkerCamera> self(this);
    worker_->post([self, files, store = store_, cancelled = cancelled_]() {
        QStringList errors;
        QStringList touched;
        for (const CameraFile& f : files) {
            if (cancelled->load())
                return;
            if (!touched.contains(f.folder))
                touched.append(f.folder);
            QString error;
            if (!store->deleteFile(f.folder, f.name, error))
                errors.append(QStringLiteral("%1: %2").arg(f.name, error));
        }
        // Confirm by listing again: some drivers report success for a
        // delete that the device refused.
        store->forgetCache();
        QList<CameraFile> relisted;
        QStringList unlisted;
        for (const QString& folder : touched) {
            QStringList names;
            QString error;
            if (!store->listFiles(folder, names, error)) {
                unlisted.append(folder);
                continue;
            }
            for (const QString& n : names)
                relisted.append(fileAt(folder, n));
        }
        QSet<QString> present;
        for (const CameraFile& f : relisted)
            present.insert(f.id);
        int remaining = 0;
        for (const CameraFile& f : files)
            if (present.contains(f.id) || unlisted.contains(f.folder))
                ++remaining;
        std::optional<QString> error;
        if (!errors.isEmpty())
            error = errors.join(QStringLiteral("; "));
        else if (remaining > 0)
            error = QStringLiteral("%1 file(s) still on the device after the delete").arg(remaining);
        // Folders that could not be listed keep their old entries.
        QStringList confirmed = touched;
        for (const QString& folder : unlisted)
            confirmed.removeAll(folder);
        CameraWorker::toMain([self, confirmed, relisted, error]() {
            if (self)
                self->applyDelete(confirmed, relisted, error);
        });
    });
}

void WorkerCamera::applyDelete(const QStringList& touched, const QList<CameraFile>& relisted,
                               const std::optional<QString>& error) {
    deleting_ = false;
    if (files_) {
        QList<CameraFile> kept;
        for (const CameraFile& f : *files_)
            if (!touched.contains(f.folder))
                kept.append(f);
        files_ = kept + relisted;
    }
    if (delegate())
        delegate()->cameraDidDeleteFiles(this, error);
}

}  // namespace corvane::host
