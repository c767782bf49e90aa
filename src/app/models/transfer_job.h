#pragma once

#include "models/media_item.h"
#include "models/transfer_records.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace corvane {

// One transfer of a list of media items to a folder. A change-notifying
// object: the transfer engine changes its fields and calls notify(); screens
// that show its progress listen to `changed`.
class TransferJob : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by TransferService.enqueue")
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString statusName READ statusName NOTIFY changed)
    Q_PROPERTY(int itemCount READ itemCount CONSTANT)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY changed)
    Q_PROPERTY(qint64 totalBytes READ totalBytes CONSTANT)
    Q_PROPERTY(qint64 doneBytes READ doneBytes NOTIFY changed)
    Q_PROPERTY(qint64 copiedBytes READ copiedBytes NOTIFY changed)
    Q_PROPERTY(int deletedCount READ deletedCount NOTIFY changed)
    Q_PROPERTY(int skippedCount READ skippedCount NOTIFY changed)
    Q_PROPERTY(int errorCount READ errorCount NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(double displayProgress READ displayProgress NOTIFY changed)
    Q_PROPERTY(QString currentName READ currentName NOTIFY changed)
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY changed)
    Q_PROPERTY(bool cancelled READ cancelled NOTIFY changed)
    // Read-outs for the screens; they change with the job's notifications.
    Q_PROPERTY(QString destination READ destination CONSTANT)
    Q_PROPERTY(double bytesPerSecond READ bytesPerSecond NOTIFY changed)
    Q_PROPERTY(double etaSeconds READ etaSeconds NOTIFY changed)
    Q_PROPERTY(QVariantList failures READ failures NOTIFY changed)
    // Interrupted, and its phone's library is open now: resume() may go on.
    Q_PROPERTY(bool canResume READ canResume NOTIFY changed)

public:
    TransferJob(QString id, QList<MediaItemPtr> items, TransferOptions options, QObject* parent = nullptr);

    // The id: decimal microseconds since the epoch at creation.
    static QString newId();

    QString id() const { return id_; }
    // The UDID of the phone the job copies from, recorded when it was queued.
    QString udid() const { return udid_; }
    const QList<MediaItemPtr>& items() const { return items_; }
    const TransferOptions& options() const { return options_; }
    TransferStatus status() const { return status_; }
    QString statusName() const { return transferStatusName(status_); }
    int itemCount() const { return int(items_.size()); }
    int doneCount() const { return doneCount_; }
    qint64 copiedBytes() const { return copiedBytes_; }
    qint64 doneBytes() const { return doneBytes_; }
    int deletedCount() const { return deletedCount_; }
    int skippedCount() const { return skippedCount_; }
    MediaItemPtr current() const { return current_; }
    QString currentName() const { return current_ ? current_->name : QString(); }
    QString currentPath() const { return current_ ? current_->path : QString(); }
    QString destination() const { return options_.destination; }
    const QList<TransferFileResult>& results() const { return results_; }
    std::optional<QDateTime> startedAt() const { return startedAt_; }
    std::optional<QDateTime> finishedAt() const { return finishedAt_; }
    bool cancelled() const { return cancelled_; }
    bool canResume() const { return status_ == TransferStatus::interrupted && resumable_; }
    // Indexes of the items verified at the destination (with their journal
    // row when the engine keeps a journal), and of those no longer on the
    // phone when the job was taken up again.
    const QSet<int>& verified() const { return verified_; }
    const QSet<int>& gone() const { return gone_; }
    const QSet<QString>& takenPaths() const { return takenPaths_; }
    const std::function<void()>& cancelHook() const { return cancelHook_; }

    // Sum of the item sizes (unknown sizes count 0).
    qint64 totalBytes() const { return totalBytes_; }
    // doneCount over the item count; 0 without items.
    double progress() const;
    // By bytes when the sizes are known, else by count; 0..1.
    double displayProgress() const;
    // Average copied bytes per second from start to finish (or to now while
    // the job runs), timed on the current clock (Clock::current()).
    double bytesPerSecond() const;
    // Remaining time at that speed, rounded to whole seconds; none when it
    // cannot be told.
    std::optional<std::chrono::seconds> eta() const;
    // Results that carry an error.
    int errorCount() const;
    // eta() in seconds for QML; -1 when there is none.
    double etaSeconds() const;
    // The results that carry an error, in order, as {name, error} maps.
    QVariantList failures() const;

    // Asks the job to stop: a queued job becomes cancelled at once; a running
    // one stops its phone reads, ends after the current item and deletes
    // nothing from the phone. Changes nothing visible on a finished job.
    Q_INVOKABLE void cancel();

    // Tells listeners that fields changed.
    void notify() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    // The transfer engine writes the progress fields and then notifies.
    friend class TransferService;

    TransferStatus status_ = TransferStatus::queued;
    int doneCount_ = 0;
    qint64 copiedBytes_ = 0;
    qint64 doneBytes_ = 0;
    int deletedCount_ = 0;
    int skippedCount_ = 0;
    MediaItemPtr current_;
    QList<TransferFileResult> results_;
    std::optional<QDateTime> startedAt_;
    std::optional<QDateTime> finishedAt_;
    // The same moments on the current clock, for the speed and estimate.
    std::optional<std::chrono::milliseconds> startedTick_;
    std::optional<std::chrono::milliseconds> finishedTick_;
    bool cancelled_ = false;
    QSet<QString> takenPaths_;
    std::function<void()> cancelHook_;
    QSet<int> verified_;
    QSet<int> gone_;
    // Verified items whose phone file is known to be the one copied (its
    // row written in this program run, the phone's listing unchanged since):
    // the only ones delete-after may take. A job read back from the journal
    // after a restart has none.
    QSet<int> deletable_;
    bool resumable_ = false;

    QString id_;
    QString udid_;
    QList<MediaItemPtr> items_;
    TransferOptions options_;
    qint64 totalBytes_ = 0;
};

}  // namespace corvane
