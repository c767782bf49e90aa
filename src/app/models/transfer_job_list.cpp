/*
 * Presents the transfer service's jobs as a list model for QML. The model keeps its own rows and,
 * on each change signal of the service, sync() brings them in line with small removals and
 * insertions, so views keep the rows that stay. Rows are guarded pointers, which turn null when a
 * job is destroyed.
 */
#include "models/transfer_job_list.h"

#include "models/transfer_job.h"
#include "services/transfer_service.h"

#include <QSet>

#include <algorithm>

namespace corvane {

TransferJobList::TransferJobList(TransferService* service) : QAbstractListModel(service), service_(service) {
    connect(service_, &TransferService::changed, this, &TransferJobList::sync);
    sync();
}

int TransferJobList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant TransferJobList::data(const QModelIndex& index, int role) const {
    // Rejects foreign, stale or out-of-range indexes before rows_.at() relies on the row number.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    TransferJob* job = rows_.at(index.row()).data();
    switch (role) {
    case JobRole:
        return QVariant::fromValue(job);
    case JobIdRole:
        return job ? job->id() : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> TransferJobList::roleNames() const {
    return {{JobRole, "job"}, {JobIdRole, "jobId"}};
}

TransferJob* TransferJobList::jobAt(int row) const {
    return row >= 0 && row < rows_.size() ? rows_.at(row).data() : nullptr;
}

void TransferJobList::sync() {
    const QList<TransferJob*>& jobs = service_->jobs();
    const int before = int(rows_.size());
    // The service only prepends jobs and removes some; both keep the order of
    // the rest. First drop the rows whose job left the list, then insert the
    // new jobs where they stand.
    const QSet<TransferJob*> listed(jobs.cbegin(), jobs.cend());
    // Runs backwards so that a removal does not shift rows still to be visited. Rows whose job was
    // destroyed go too.
    for (int row = int(rows_.size()) - 1; row >= 0; --row) {
        if (!rows_.at(row) || !listed.contains(rows_.at(row).data())) {
            beginRemoveRows({}, row, row);
            rows_.removeAt(row);
            endRemoveRows();
        }
    }
    // Rows before i already match the service. With rows B, A and jobs D, B, A, D is inserted at 0
    // and the other two then match.
    for (int i = 0; i < jobs.size(); ++i) {
        if (i < rows_.size() && rows_.at(i).data() == jobs.at(i))
            continue;
        // Finding the job further down means the order changed; inserting it would show it twice.
        const auto shown = std::find_if(rows_.cbegin() + i, rows_.cend(),
                                        [&](const QPointer<TransferJob>& row) { return row.data() == jobs.at(i); });
        if (shown != rows_.cend()) {
            // Another order than the service's: start again from the list.
            beginResetModel();
            rows_ = QList<QPointer<TransferJob>>(jobs.cbegin(), jobs.cend());
            endResetModel();
            break;
        }
        beginInsertRows({}, i, i);
        rows_.insert(i, jobs.at(i));
        endInsertRows();
    }
    // One job removed and another added leaves the count equal, so no signal is sent.
    if (rows_.size() != before)
        Q_EMIT countChanged();
}

}  // namespace corvane
