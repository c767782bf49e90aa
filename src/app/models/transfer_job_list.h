#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class TransferJob;
class TransferService;

// The transfer service's jobs as a list model for the screens, newest first.
// One row per job; a row's only data is the job itself, so per-file progress
// reaches a delegate through the job's own notifications and never through
// this model. The rows follow the service's list with row inserts and
// removals: a new job or a clearing leaves the other rows' delegates alone.
class TransferJobList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("published by TransferService.jobList")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { JobRole = Qt::UserRole + 1, JobIdRole };
    Q_ENUM(Role)

    explicit TransferJobList(TransferService* service);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    TransferJob* jobAt(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    // Brings the rows in line with the service's list.
    void sync();

    TransferService* service_;
    QList<QPointer<TransferJob>> rows_;
};

}  // namespace corvane
