#include "ui/controls/delete_run.h"

#include "core/async/clock.h"
#include "providers/device_provider.h"
#include "services/ptp_delete_service.h"
#include "ui/controls/media_lookup.h"

#include <QPointer>

namespace corvane {

namespace {

QVariantMap statusMap(const PtpCatalogStatus& status) {
    return QVariantMap{{QStringLiteral("hasCamera"), status.hasCamera},
                       {QStringLiteral("sessionOpen"), status.sessionOpen},
                       {QStringLiteral("ready"), status.ready},
                       {QStringLiteral("percent"), status.percent},
                       {QStringLiteral("files"), status.files},
                       {QStringLiteral("answered"), status.answered}};
}

}  // namespace

DeleteRun::DeleteRun(QObject* parent) : QObject(parent), timer_(new PeriodicTimer(kStatusInterval, this)) {
    connect(timer_, &PeriodicTimer::timeout, this, &DeleteRun::pollStatus);
}

DeleteRun::~DeleteRun() = default;

QCoro::QmlTask DeleteRun::available(const QString& udid) { return availableTask(udid); }

QCoro::QmlTask DeleteRun::run(const QStringList& paths) { return runTask(paths); }

QCoro::Task<bool> DeleteRun::availableTask(QString udid) {
    DeviceProvider* device = DeviceProvider::instance();
    if (!device || udid.isEmpty())
        co_return false;
    PtpDeleteService* service = device->deleteService();
    const bool answer = co_await service->available(std::move(udid));
    co_return answer;
}

void DeleteRun::setRunning(bool on) {
    if (running_ == on)
        return;
    running_ = on;
    Q_EMIT runningChanged();
}

void DeleteRun::pollStatus() {
    // One status call at a time: a tick while the last is out is skipped.
    if (statusBusy_ || !running_)
        return;
    askStatus(udid_);
}

QCoro::Task<> DeleteRun::askStatus(QString udid) {
    DeviceProvider* device = DeviceProvider::instance();
    if (!device)
        co_return;
    statusBusy_ = true;
    Q_EMIT statusChanged();
    QPointer<DeleteRun> self(this);
    PtpDeleteService* service = device->deleteService();
    const PtpCatalogStatus status = co_await service->catalogStatus(std::move(udid));
    if (!self)
        co_return;
    self->statusBusy_ = false;
    self->status_ = statusMap(status);
    Q_EMIT self->statusChanged();
}

QCoro::Task<QStringList> DeleteRun::runTask(QStringList paths) {
    DeviceProvider* device = DeviceProvider::instance();
    if (running_ || !device)
        co_return paths;
    QList<MediaItemPtr> items;
    QStringList missing;
    for (const QString& path : std::as_const(paths)) {
        if (MediaItemPtr item = findMediaItem(device->items(), path))
            items << item;
        else
            missing << path;
    }

    udid_ = device->selectedUdidText();
    status_.clear();
    Q_EMIT statusChanged();
    setRunning(true);
    timer_->start();

    QPointer<DeleteRun> self(this);
    DeviceProvider::DeleteProgress onProgress = [self](int done, int total) {
        if (self)
            Q_EMIT self->progress(done, total);
    };
    QList<MediaItemPtr> failed;
    try {
        failed = co_await device->deleteItems(items, onProgress);
    } catch (...) {
        // deleteItems reports failures as values; anything escaping leaves
        // every item of the run as not deleted.
        failed = items;
    }
    QStringList failedPaths;
    for (const MediaItemPtr& item : std::as_const(failed))
        failedPaths << item->path;
    failedPaths << missing;
    if (self) {
        self->timer_->stop();
        self->setRunning(false);
    }
    co_return failedPaths;
}

}  // namespace corvane
