#pragma once

#include "models/media_item.h"
#include "models/transfer_records.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>

namespace corvane {

// The import journal: one SQLite file per computer user in the support
// folder that remembers every item copied and verified from a phone, and
// every transfer job as it runs (its items, options and each item's state),
// so that a later run knows what is already imported and can resume a job
// cut short.
//
// All SQLite work runs on one worker thread of the journal's own, in the
// order the calls were made; every call answers a QFuture (await it with a
// time limit: awaitWithin). The file is opened at the first call. A file
// that cannot be read as a journal is renamed aside (one warning in the log)
// and a new one starts; a journal that fails later logs once and answers
// "not written" (false) or nothing, so a transfer never waits on it.
// Phone names and paths are outside input: they reach SQLite as bound
// values only.
class ImportJournal {
public:
    // One item copied and verified: its final file in place.
    struct Row {
        QString udid;
        QString phonePath;
        qint64 listedSize = 0;
        std::optional<qint64> captureMs;  // capture date (Photos database)
        std::optional<qint64> listedMs;   // the listing's modification time
        QString destPath;
        qint64 destSize = 0;
        qint64 destMtimeMs = 0;
        qint64 copiedMs = 0;
        QString jobId;
    };
    // What the library knows of one phone item, for the imported rule.
    struct ItemKey {
        QString path;
        qint64 listedSize = 0;
        std::optional<qint64> captureMs;
        std::optional<qint64> listedMs;
        // The listing's time when listedMs is not given: converted only for
        // a row that needs it (a local time costs a time-zone lookup).
        std::optional<QDateTime> listedAt;
    };
    enum class ItemState { pending, done, failed };
    struct JobItem {
        QString path;
        ItemState state = ItemState::pending;
    };
    struct Job {
        QString id;
        QString udid;
        TransferOptions options;
        QString status;  // a transferStatusName, or "dismissed"
        QList<JobItem> items;
    };

    // The journal's file: "import-journal.sqlite" in the support folder.
    static QString defaultPath();
    // UDIDs are kept upper-case without dashes, as tools spell them either way.
    static QString udidKey(const QString& udid);
    // Row keys match the item (same listed size and capture date, where
    // both sides know one, else the same listing time).
    static bool sameItem(const ItemKey& item, qint64 listedSize, std::optional<qint64> captureMs,
                         std::optional<qint64> listedMs);

    // The key of a library item, without a time-zone conversion per item
    // (its precomputed date stands for the capture date, else the listing's).
    static ItemKey keyOf(const MediaItem& item);

    explicit ImportJournal(QString path);
    ~ImportJournal();
    ImportJournal(const ImportJournal&) = delete;
    ImportJournal& operator=(const ImportJournal&) = delete;

    QString path() const { return path_; }

    // Opens the file (a damaged one set aside); true when the journal works.
    // Jobs left running by an earlier run of the program become interrupted.
    QFuture<bool> open();
    // Writes the item's row and marks the job's item (by index) done, in one
    // commit that reaches the disk before the future answers true.
    QFuture<bool> recordImport(Row row, int itemIndex);
    // Records a job that starts (its items pending) or starts again.
    QFuture<bool> startJob(Job job);
    QFuture<bool> setItemState(QString jobId, int itemIndex, ItemState state, QString error = QString());
    QFuture<bool> setJobStatus(QString jobId, QString status);
    // The phone paths of these items that are already imported from that
    // phone: one query for the phone's rows, matched in memory, each
    // candidate's destination file checked (it exists with the recorded
    // size). Runs with the file system on the worker thread.
    QFuture<QSet<QString>> importedPaths(QString udid, QList<ItemKey> items);
    // The phone's jobs that were cut short and not resumed, oldest first.
    QFuture<QList<Job>> interruptedJobs(QString udid);
    // Every row of a phone, in the order written.
    QFuture<QList<Row>> rows(QString udid);

    // Waits for every call made so far (tests, benchmarks).
    void waitForIdle();

private:
    struct Worker;

    QString path_;
    std::shared_ptr<Worker> worker_;
    QThreadPool pool_;
};

}  // namespace corvane
