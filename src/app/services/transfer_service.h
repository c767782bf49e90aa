#pragma once

#include "models/media_item.h"
#include "models/transfer_job.h"
#include "models/transfer_job_list.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

class QQmlEngine;
class QJSEngine;

namespace corvane {

class AfcBackend;
class ImageConverter;
class ImportJournal;

// The transfer engine: a queue of TransferJobs worked through one at a time,
// oldest first, copying phone files into a folder. Owned by DeviceProvider
// for the whole run and published to QML as the singleton `TransferService`.
//
// Each item is downloaded into a short hidden ".part" file beside its final
// name and moved into place only when the whole file arrived (its size
// checked against the phone's); a ".part" file is never moved over an
// existing file unless the job overwrites, and a failed or cancelled item
// leaves none behind. A file already at the destination counts as this item
// only when it is the same file (the phone's size and the time this engine
// sets); any other file of that name is a clash, and the item takes the next
// free " (n)" name. A live photo's motion video takes its photo's final base
// name and is copied once per job. Phone names are outside input: a name
// that is not a single plain path component fails its item, so nothing is
// ever written outside the destination.
//
// With an import journal, each item verified at its destination (copied, or
// found there as the same file) gets its journal row, and each job is
// recorded as it runs, so that a job cut short (unplug, crash, the program's
// end) can be resumed: only the items not yet verified are copied, into the
// same names. Delete-after then deletes only items whose row was written.
class TransferService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int jobCount READ jobCount NOTIFY changed)
    Q_PROPERTY(int activeCount READ activeCount NOTIFY changed)
    Q_PROPERTY(corvane::TransferJob* bannerJob READ bannerJob NOTIFY changed)
    // The jobs for the screens, newest first.
    Q_PROPERTY(corvane::TransferJobList* jobList READ jobList CONSTANT)

public:
    // Deletes copied items from the phone with the given UDID (the one the
    // job copied from); yields the number deleted.
    using DeleteAfter = std::function<QCoro::Task<std::optional<int>>(QString udid, QList<MediaItemPtr>)>;

    // Result of copying one item.
    enum class Outcome { copied, skipped };
    struct FileOutcome {
        Outcome kind;
        QString path;  // the destination; the JPEG for a converted photo
    };
    // Motion videos of a job by phone path: stored whole at the destination
    // (true) or not.
    using VideoLedger = QHash<QString, bool>;

    // Extended attribute on a converted JPEG: the size of the phone file it
    // was made from, so that a later run knows it as the same photo.
    static constexpr const char* kSourceSizeAttribute = "user.corvane.source_size";

    // JPEG quality of HEIC conversions.
    static constexpr int kJpegQuality = 92;

    // No default argument: QML must take the instance of create(), not make one.
    explicit TransferService(QObject* parent);
    ~TransferService() override;

    std::shared_ptr<AfcBackend> backend() const { return backend_; }
    // The phone file access of the open library and that phone's UDID, which
    // jobs queued from now on record; none after a device reset.
    void setBackend(std::shared_ptr<AfcBackend> backend, QString udid = QString());
    QString udid() const { return udid_; }
    // The import journal; none (the default) keeps no history.
    void setJournal(std::shared_ptr<ImportJournal> journal) { journal_ = std::move(journal); }
    std::shared_ptr<ImportJournal> journal() const { return journal_; }
    // The phone paths of the open library already imported (journal lookup);
    // emits importedPathsChanged. Each row the engine writes later adds its
    // path and emits pathImported.
    void setImportedPaths(QSet<QString> paths);
    const QSet<QString>& importedPaths() const { return importedPaths_; }
    bool isImported(const QString& path) const { return importedPaths_.contains(path); }
    // Shows the phone's interrupted jobs of earlier runs (from the journal),
    // their items matched by phone path in the open library; items gone
    // from the phone are reported as such. Yields when done.
    QCoro::Task<> loadInterrupted(QString udid);
    void setOnDeleteAfter(DeleteAfter callback) { onDeleteAfter_ = std::move(callback); }
    // The library's items, which the screens name by phone path.
    void setItemSource(std::function<QList<MediaItemPtr>()> source) { itemSource_ = std::move(source); }
    // The HEIC converter; the platform's own unless a test gives another.
    void setConverter(std::shared_ptr<ImageConverter> converter) { converter_ = std::move(converter); }

    // Newest first.
    const QList<TransferJob*>& jobs() const { return jobs_; }
    const QSet<QString>& dismissedBanners() const { return dismissedBanners_; }
    bool pumping() const { return pumping_; }
    int jobCount() const { return int(jobs_.size()); }
    // Jobs that are running or queued.
    int activeCount() const;

    // Wraps the items in a new job at the front of the list and starts the
    // queue when it is idle; does not wait for the job.
    TransferJob* enqueue(QList<MediaItemPtr> items, TransferOptions options);
    // For the program's end: ends every child process (the phone reads),
    // removes every partial download and marks the running and queued jobs
    // cancelled. Runs on QCoreApplication::aboutToQuit by itself.
    void shutdown();
    // For the screens: copies the library's items with these phone paths, in
    // the order given, with the options of a map (destination, keepStructure,
    // convertHeic, overwrite, deleteAfter). Paths no longer in the library
    // are left out, and with skipImported (bool) the already imported ones.
    // Refuses (null) without a destination or without items.
    Q_INVOKABLE corvane::TransferJob* start(const QStringList& paths, const QVariantMap& options);
    // What a transfer of these paths would copy: {count, photos, videos,
    // bytes, heic}; photos count live photos, bytes only known sizes, heic
    // whether one of them is HEIC/HEIF, imported how many are already
    // imported.
    Q_INVOKABLE QVariantMap describe(const QStringList& paths) const;
    // Takes an interrupted job up again when its phone's library is open:
    // the same id, destination and options; its items not yet verified are
    // copied. False when the job cannot resume.
    Q_INVOKABLE bool resume(const QString& jobId);
    TransferJobList* jobList() const { return jobList_; }

    // Removes every job that is neither running nor queued, and forgets the
    // dismissed banners of jobs no longer listed.
    Q_INVOKABLE void clearFinished();
    Q_INVOKABLE void dismissBanner(const QString& id);
    // The newest job whose banner was not dismissed, whatever its status.
    TransferJob* bannerJob() const;

    static void setInstance(TransferService* instance);
    static TransferService* instance();
    static TransferService* create(QQmlEngine*, QJSEngine*);

Q_SIGNALS:
    void changed();
    void importedPathsChanged(const QSet<QString>& paths);
    void pathImported(const QString& path);

private:
    friend class TransferServiceTestAccess;

    // Runs queued jobs, oldest first, until none is left.
    QCoro::Task<> _pump();
    QCoro::Task<> _runJob(TransferJob* job);
    // Copies one item (with its motion video) for the job; throws with the
    // text to record on failure.
    QCoro::Task<FileOutcome> _transferOne(QPointer<TransferJob> job, std::shared_ptr<AfcBackend> backend,
                                          std::shared_ptr<ImageConverter> converter, MediaItemPtr item,
                                          std::shared_ptr<VideoLedger> videos);
    // Downloads one phone file to `target` through a partial file and checks
    // its size against the phone's; converts it into `converted` when given
    // (a photo that cannot be converted stays as it came). Yields the path
    // written.
    QCoro::Task<QString> _download(QPointer<TransferJob> job, std::shared_ptr<AfcBackend> backend,
                                   std::shared_ptr<ImageConverter> converter, MediaItemPtr item, QString target,
                                   QString converted);
    std::shared_ptr<ImageConverter> converter();
    // The library's items with these paths, in the given order.
    QList<MediaItemPtr> itemsFor(const QStringList& paths) const;
    // Puts a new job in the list (at `at`, else the front), ready to cancel.
    void adopt(TransferJob* job, qsizetype at = 0);
    // Results of the items a resumed job does not copy: verified earlier, or
    // gone from the phone.
    static void prefill(TransferJob* job);
    // Writes the item's journal row; yields whether it reached the disk.
    QFuture<bool> recordRow(TransferJob* job, int index, const MediaItemPtr& item, const QString& dest);
    // After the row: the path is imported, if the same phone is open.
    QCoro::Task<> _afterRow(QFuture<bool> written, QString udid, QString path);
    void refreshResumable();
    void journalStatus(const TransferJob* job);

    std::shared_ptr<AfcBackend> backend_;
    QString udid_;
    QList<TransferJob*> jobs_;
    QSet<QString> dismissedBanners_;
    bool pumping_ = false;
    DeleteAfter onDeleteAfter_;
    std::shared_ptr<ImageConverter> converter_;
    // Partial downloads being written, removed at the program's end.
    QSet<QString> partFiles_;
    std::function<QList<MediaItemPtr>()> itemSource_;
    TransferJobList* jobList_ = nullptr;
    std::shared_ptr<ImportJournal> journal_;
    QSet<QString> importedPaths_;
    bool shuttingDown_ = false;
};

}  // namespace corvane
