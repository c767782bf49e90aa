/*
 * Answers camera requests from scripted state, without any hardware. A request is counted or
 * recorded at once, while its answer is posted to the event loop and reaches the delegate in a
 * later step. Deletes are answered without the test's help only while autoDelete_ is on; otherwise
 * the test calls replyToDelete, which also updates the catalogue.
 */
#include "host/camera/fake_camera.h"

#include <QPointer>

namespace corvane::host {

namespace {

// A call still queued when its context is destroyed is dropped, so fn may use the camera it was
// posted for.
template <typename Fn>
void post(QObject* context, Fn fn) {
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

}  // namespace

FakeCamera::FakeCamera(QString name, QString serial, QObject* parent)
    : CameraDevice(parent), name_(std::move(name)), serial_(std::move(serial)) {}

void FakeCamera::requestOpenSession() {
    ++sessionRequests_;
    post(this, [this]() {
        // The lock is read when the answer runs, so a setLocked() call made after the request
        // still decides the outcome.
        if (locked_) {
            if (delegate())
                delegate()->cameraDidOpenSession(this, QStringLiteral("the phone is locked"));
            return;
        }
        sessionOpen_ = true;
        if (delegate())
            delegate()->cameraDidOpenSession(this, std::nullopt);
    });
}

void FakeCamera::setFileNames(const QStringList& names) {
    QList<CameraFile> files;
    for (const QString& n : names)
        files.append(CameraFile{n, n, QStringLiteral("/store_00010001/202403__"), true, -1, QStringLiteral("202403")});
    files_ = files;
}

void FakeCamera::requestDeleteFiles(const QList<CameraFile>& files, quint64 seq) {
    deleteRequests_.append(files);
    deleteSeqs_.append(seq);
    if (!autoDelete_)
        return;
    QStringList ids;
    for (const CameraFile& f : files)
        ids.append(f.id);
    post(this, [this, ids, seq]() { replyToDelete(std::nullopt, ids, seq); });
}

void FakeCamera::requestRefresh(const QStringList& months, quint64 seq) {
    refreshRequests_.append(months);
    post(this, [this, seq]() {
        // Files from addOnRefresh() join only an existing catalogue; without one they stay pending
        // for a later refresh, yet this refresh is still reported.
        if (files_) {
            *files_ += onRefresh_;
            onRefresh_.clear();
        }
        if (delegate())
            delegate()->cameraDidRefreshCatalog(this, seq);
    });
}

void FakeCamera::removeIds(const QStringList& ids) {
    if (!files_)
        return;
    QList<CameraFile> kept;
    for (const CameraFile& f : *files_)
        if (!ids.contains(f.id))
            kept.append(f);
    files_ = kept;
}

// The files go before the delegate hears of it, so mediaFiles() is up to date in the callback.
// Without a number and without any earlier request, value(-1) yields 0.
void FakeCamera::replyToDelete(const std::optional<QString>& error, const QStringList& removedIds,
                               std::optional<quint64> seq) {
    removeIds(removedIds);
    if (delegate())
        delegate()->cameraDidDeleteFiles(this, DeleteReply{seq.value_or(deleteSeqs_.value(deleteSeqs_.size() - 1)), error, {}});
}

void FakeCamera::fireCatalogComplete() {
    if (delegate())
        delegate()->cameraDidBecomeReadyWithCompleteContentCatalog(this);
}

void FakeCamera::fireRemoved() {
    if (delegate())
        delegate()->cameraWasRemoved(this);
}

}  // namespace corvane::host
