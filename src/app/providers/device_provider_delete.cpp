// The delete half of the device session: deleting media items from the phone
// through the host's delete channel, and the transfer engine's delete-after
// hook.
#include "providers/device_provider.h"

#include "core/async/clock.h"
#include "services/afc_backend.h"
#include "services/ptp_delete_service.h"

#include <QPointer>
#include <QSet>

#include <exception>

namespace corvane {

namespace {

// Listener notifications during a delete run: at most one per this interval,
// besides the one at the start and the one at the end.
constexpr std::chrono::milliseconds kDeleteNotifyInterval{250};

QString fileNameOf(const QString& path) { return path.section(QLatin1Char('/'), -1); }

// The hook the transfer engine calls; nothing is deleted once the session is gone.
QCoro::Task<std::optional<int>> deleteAfterTransfer(QPointer<DeviceProvider> device, QString udid,
                                                    QList<MediaItemPtr> items) {
    if (!device)
        co_return std::nullopt;
    const int deleted = co_await device->_deleteAfterTransfer(std::move(udid), std::move(items));
    co_return deleted;
}

// UDIDs compare without case and dashes.
QString udidKey(const QString& udid) {
    QString key = udid.trimmed().toUpper();
    key.remove(QLatin1Char('-'));
    return key;
}

}  // namespace

void DeviceProvider::installDeleteAfterHook() {
    QPointer<DeviceProvider> self(this);
    transfers_->setOnDeleteAfter([self](QString udid, QList<MediaItemPtr> items) {
        return deleteAfterTransfer(self, std::move(udid), std::move(items));
    });
}

QStringList DeviceProvider::deletedCompanionPaths() const {
    QStringList paths;
    for (const MediaItemPtr& item : deletedCompanions_)
        paths << item->path;
    return paths;
}

QString DeviceProvider::_captureMonth(const MediaItem& item) {
    const std::optional<QDateTime>& when = item.created ? item.created : item.modified;
    if (!when || !when->isValid())
        return QString();
    const QDate date = when->toLocalTime().date();
    return QStringLiteral("%1%2").arg(date.year(), 4, 10, QLatin1Char('0')).arg(date.month(), 2, 10, QLatin1Char('0'));
}

QString DeviceProvider::deleteReasonFor(const QString& path) const { return deleteReasons_.value(path); }

QCoro::Task<QList<MediaItemPtr>> DeviceProvider::deleteItems(QList<MediaItemPtr> items, DeleteProgress onProgress) {
    if (items.isEmpty())
        co_return QList<MediaItemPtr>{};
    // Without an open library nothing can be deleted: every item stays, so
    // that a caller counting what went (the delete-after hook) counts none.
    if (!backend_ || !selectedUdid_)
        co_return items;
    // The phone whose library is open; the host deletes only on its camera.
    const QString udid = *selectedUdid_;

    QPointer<DeviceProvider> self(this);
    // Items are dropped from the list and companions removed only while the
    // library the delete started on is still open.
    const int generation = dbGeneration_;

    deletedCompanions_.clear();
    deleteMessage_.reset();
    deleteReasons_.clear();
    Q_EMIT changed();
    std::chrono::milliseconds lastNotify = Clock::current().now();

    QList<PtpTarget> targets;
    for (const MediaItemPtr& item : std::as_const(items)) {
        const QString month = _captureMonth(*item);
        // The size the phone's listing gave; 0 means it gave none.
        targets.append(PtpTarget{fileNameOf(item->path), month, item->listedSize > 0 ? item->listedSize : -1});
        // The motion video's size is not listed with the photo.
        if (item->pairedVideo)
            targets.append(PtpTarget{fileNameOf(*item->pairedVideo), month, -1});
    }

    QList<MediaItemPtr> companions;
    QList<MediaItemPtr> failures;
    QHash<QString, QString> reasons;
    std::exception_ptr error;
    try {
        PtpDeleteService* service = deleteService_.get();
        const PtpDeleteResult result = co_await service->deleteFiles(udid, targets);
        if (self)
            self->deleteMessage_ = result.errorText;

        // Each reported name is used up by the first item that claims it.
        // Should the session go meanwhile, the items are still classified,
        // but nothing of the session is touched any more.
        QSet<QString> working = result.deleted;
        const int total = int(items.size());
        for (int i = 0; i < total; ++i) {
            const MediaItemPtr item = items.at(i);
            const bool went = working.remove(fileNameOf(item->path).toUpper());
            const bool sameLibrary = self && self->dbGeneration_ == generation;
            if (item->pairedVideo) {
                const QString video = *item->pairedVideo;
                const bool videoWent = working.remove(fileNameOf(video).toUpper());
                const std::shared_ptr<AfcBackend> backend = sameLibrary ? self->backend_ : nullptr;
                if (went && !videoWent && backend) {
                    // The camera took the still but kept the motion video:
                    // remove the video as a plain file.
                    try {
                        const bool present = co_await backend->exists(video);
                        bool removed = false;
                        if (present)
                            removed = co_await backend->remove(video);
                        if (removed)
                            companions.append(item);
                    } catch (...) {
                    }
                }
            }
            if (!went) {
                failures.append(item);
                const QString why = result.notDeleted.value(fileNameOf(item->path).toUpper(),
                                                            result.errorText.value_or(QString()));
                if (!why.isEmpty())
                    reasons.insert(item->path, why);
            }
            else if (self && self->dbGeneration_ == generation)
                self->items_.removeIf([&item](const MediaItemPtr& entry) { return entry->path == item->path; });
            if (onProgress)
                onProgress(i + 1, total);
            const std::chrono::milliseconds now = Clock::current().now();
            if (self && now - lastNotify > kDeleteNotifyInterval) {
                Q_EMIT self->changed();
                lastNotify = now;
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        self->deletedCompanions_ = companions;
        self->deleteReasons_ = reasons;
        self->libraryRevision_ += 1;
        Q_EMIT self->changed();
    }
    if (error)
        std::rethrow_exception(error);
    co_return failures;
}

QCoro::Task<int> DeviceProvider::_deleteAfterTransfer(QString udid, QList<MediaItemPtr> items) {
    if (items.isEmpty())
        co_return 0;
    // Only on the phone the items were copied from, while its library is
    // open: another phone's names could belong to other photos.
    if (udid.isEmpty() || !backend_ || !selectedUdid_ || udidKey(*selectedUdid_) != udidKey(udid))
        co_return 0;
    const int total = int(items.size());
    const QList<MediaItemPtr> failed = co_await deleteItems(std::move(items));
    co_return total - int(failed.size());
}

}  // namespace corvane
