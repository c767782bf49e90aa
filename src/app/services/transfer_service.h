#pragma once

#include "models/media_item.h"
#include "models/transfer_job.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

class QQmlEngine;
class QJSEngine;

namespace corvane {

class AfcBackend;

// The transfer engine: a queue of TransferJobs worked through one at a time,
// oldest first, copying phone files into a folder. Owned by DeviceProvider
// for the whole run and published to QML as the singleton `TransferService`.
class TransferService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int jobCount READ jobCount NOTIFY changed)
    Q_PROPERTY(int activeCount READ activeCount NOTIFY changed)

public:
    // Deletes copied items from the phone; yields the number deleted.
    using DeleteAfter = std::function<QCoro::Task<std::optional<int>>(QList<MediaItemPtr>)>;

    // No default argument: QML must take the instance of create(), not make one.
    explicit TransferService(QObject* parent);
    ~TransferService() override;

    std::shared_ptr<AfcBackend> backend() const { return backend_; }
    // The phone file access of the open library; none after a device reset.
    void setBackend(std::shared_ptr<AfcBackend> backend) { backend_ = std::move(backend); }
    void setOnDeleteAfter(DeleteAfter callback) { onDeleteAfter_ = std::move(callback); }

    // Newest first.
    const QList<TransferJob*>& jobs() const { return jobs_; }
    const QSet<QString>& dismissedBanners() const { return dismissedBanners_; }
    bool pumping() const { return pumping_; }
    int jobCount() const { return int(jobs_.size()); }
    // Jobs that are running or queued.
    int activeCount() const;

    static void setInstance(TransferService* instance);
    static TransferService* instance();
    static TransferService* create(QQmlEngine*, QJSEngine*);

Q_SIGNALS:
    void changed();

private:
    friend class TransferServiceTestAccess;

    std::shared_ptr<AfcBackend> backend_;
    QList<TransferJob*> jobs_;
    QSet<QString> dismissedBanners_;
    bool pumping_ = false;
    DeleteAfter onDeleteAfter_;
};

}  // namespace corvane
