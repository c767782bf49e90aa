#include "services/transfer_service.h"

#include "core/async/await_within.h"
#include "core/async/clock.h"
#include "core/platform/image_converter.h"
#include "models/transfer_job_list.h"
#include "services/afc_backend.h"
#include "services/import_journal.h"
#include "services/process_runner.h"
#include "services/tool_exceptions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QMetaObject>

#include <sys/xattr.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace corvane {

namespace {

QPointer<TransferService> g_instance;

const QString kPart = QStringLiteral(".part");
const QString kPhoneGone = QStringLiteral("Exception: phone disconnected");
// How long the end of a job waits for its journal rows to reach the disk.
constexpr std::chrono::seconds kRowWait{10};
// How far " (n)" names are tried before an item gives up.
constexpr int kMaxNumberedNames = 10000;

// A failure of one item; its text is recorded as "Exception: <message>".
class ItemFailure : public std::exception {
public:
    explicit ItemFailure(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    QByteArray what_;
};

// The phone's listing shows the item as it did before: the same size and
// time (the Photos database may have filled other fields since).
bool sameListing(const MediaItem& before, const MediaItem& now) {
    return before.listedSize == now.listedSize && before.modified == now.modified;
}

// The text recorded for an item whose copy raised this error.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ItemFailure& e) {
        return QStringLiteral("Exception: ") + e.message();
    } catch (const ToolFailedException& e) {
        return e.text();
    } catch (const ToolNotFoundException& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

// A name that may stand as one component of a local path: it can neither
// climb out of its folder nor name a sub-folder.
bool plainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Something is at the path, a dangling symbolic link included.
bool occupied(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Moves the finished download into place. Without `replace` an existing
// file is never overwritten (QFile::rename refuses when the target exists).
bool moveIntoPlace(const QString& from, const QString& to, bool replace) {
    if (!replace)
        return QFile::rename(from, to);
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), ec);
    return !ec;
}

// Sets the file's modification time to the capture date, else to the time
// of the phone's listing; nothing else. Errors are ignored.
void applyTimestamp(const QString& path, const MediaItem& item) {
    const std::optional<QDateTime> when = item.created ? item.created : item.modified;
    if (!when || !when->isValid())
        return;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        file.setFileTime(*when, QFileDevice::FileModificationTime);
}

// The times the engine may have given the item's file: the capture date and
// the listing's time (a later run may know the one and not the other).
QList<QDateTime> engineTimes(const MediaItem& item) {
    QList<QDateTime> times;
    for (const std::optional<QDateTime>& when : {item.created, item.modified})
        if (when && when->isValid())
            times << *when;
    return times;
}

// The extension with its dot, in the case the phone lists it; empty without one.
QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot) : QString();
}

// A short hidden name beside `target` for its download: a long phone name
// plus a suffix could pass the file-name limit.
QString partPathFor(const QString& target) {
    const QFileInfo info(target);
    const QByteArray digest = QCryptographicHash::hash(info.fileName().toUtf8(), QCryptographicHash::Sha1);
    return info.dir().filePath(QLatin1Char('.') + QString::fromLatin1(digest.toHex().left(20)) + kPart);
}

void markSourceSize(const QString& path, qint64 size) {
    const QByteArray value = QByteArray::number(size);
    ::setxattr(QFile::encodeName(path).constData(), TransferService::kSourceSizeAttribute, value.constData(),
               size_t(value.size()), 0);  // a file system without attributes falls back on the time
}

std::optional<qint64> sourceSizeMark(const QString& path) {
    char buffer[32] = {};
    const ssize_t length = ::getxattr(QFile::encodeName(path).constData(), TransferService::kSourceSizeAttribute,
                                      buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::nullopt;
    bool ok = false;
    const qint64 value = QByteArray(buffer, int(length)).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The file at `path` is the phone's file of `size` bytes as this engine
// wrote it: a regular file of that size (a converted JPEG: made from a file
// of that size) whose modification time is one the engine sets, when there
// is one. An unknown size (below 0) never matches.
bool sameFile(const QString& path, qint64 size, const QList<QDateTime>& times, bool converted) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || size < 0)
        return false;
    if (converted) {
        const std::optional<qint64> mark = sourceSizeMark(path);
        if (mark && *mark != size)
            return false;
        if (!mark && times.isEmpty())
            return false;  // nothing tells that it came from this photo
    } else if (info.size() != size) {
        return false;
    }
    if (times.isEmpty())
        return true;
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    return std::any_of(times.begin(), times.end(), [modified](const QDateTime& when) {
        return std::abs(when.toMSecsSinceEpoch() - modified) < 1000;
    });
}

}  // namespace

TransferService::TransferService(QObject* parent) : QObject(parent), jobList_(new TransferJobList(this)) {
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TransferService::shutdown);
}

void TransferService::shutdown() {
    // Jobs cut short by the program's end stay resumable: the journal keeps
    // them as interrupted (a write that does not land before the exit leaves
    // them running, which the next start reads as interrupted too).
    shuttingDown_ = true;
    for (TransferJob* job : std::as_const(jobs_)) {
        if (job->status() == TransferStatus::running || job->status() == TransferStatus::queued) {
            if (journal_ && !job->udid_.isEmpty())
                journal_->setJobStatus(job->id(), QStringLiteral("interrupted"));
            job->cancel();
        }
    }
    ProcessRunner::endAllChildren();
    for (const QString& part : std::as_const(partFiles_))
        QFile::remove(part);
    partFiles_.clear();
}

TransferService::~TransferService() = default;

int TransferService::activeCount() const {
    return int(std::count_if(jobs_.begin(), jobs_.end(), [](const TransferJob* job) {
        return job->status() == TransferStatus::running || job->status() == TransferStatus::queued;
    }));
}

std::shared_ptr<ImageConverter> TransferService::converter() {
    if (!converter_)
        converter_ = ImageConverter::create();
    return converter_;
}

TransferJob* TransferService::enqueue(QList<MediaItemPtr> items, TransferOptions options) {
    auto* job = new TransferJob(TransferJob::newId(), std::move(items), std::move(options), this);
    job->udid_ = udid_;
    if (journal_ && !job->udid_.isEmpty()) {
        ImportJournal::Job record{job->id(), job->udid_, job->options_, QStringLiteral("queued"), {}};
        record.items.reserve(job->items_.size());
        for (const MediaItemPtr& item : std::as_const(job->items_))
            record.items.append(ImportJournal::JobItem{item->path, ImportJournal::ItemState::pending});
        journal_->startJob(std::move(record));
    }
    adopt(job);
    _pump();
    return job;
}

void TransferService::adopt(TransferJob* job, qsizetype at) {
    QPointer<TransferService> self(this);
    QPointer<TransferJob> guard(job);
    job->cancelHook_ = [self, guard]() {
        if (!self)
            return;
        if (self->backend_ && guard)
            self->backend_->abortActive(guard.data());
        // The service's counts change once the job has taken its new status.
        QMetaObject::invokeMethod(self.data(), &TransferService::changed, Qt::QueuedConnection);
    };
    jobs_.insert(std::clamp<qsizetype>(at, 0, jobs_.size()), job);
    Q_EMIT changed();
}

void TransferService::setBackend(std::shared_ptr<AfcBackend> backend, QString udid) {
    backend_ = std::move(backend);
    udid_ = backend_ ? std::move(udid) : QString();
    refreshResumable();
}

void TransferService::refreshResumable() {
    const QString open = backend_ ? ImportJournal::udidKey(udid_) : QString();
    for (TransferJob* job : std::as_const(jobs_)) {
        const bool resumable = job->status_ == TransferStatus::interrupted && !open.isEmpty() &&
                               ImportJournal::udidKey(job->udid_) == open;
        if (resumable != job->resumable_) {
            job->resumable_ = resumable;
            job->notify();
        }
    }
}

void TransferService::setImportedPaths(QSet<QString> paths) {
    importedPaths_ = std::move(paths);
    Q_EMIT importedPathsChanged(importedPaths_);
}

void TransferService::prefill(TransferJob* job) {
    job->results_.clear();
    job->doneCount_ = 0;
    job->doneBytes_ = 0;
    for (qsizetype index = 0; index < job->items_.size(); ++index) {
        const MediaItemPtr& item = job->items_[index];
        if (job->verified_.contains(int(index)))
            job->results_.append(TransferFileResult{item, std::nullopt});
        else if (job->gone_.contains(int(index)))
            job->results_.append(TransferFileResult{item, QStringLiteral("Exception: no longer on the phone")});
        else
            continue;
        job->doneBytes_ += std::max<qint64>(item->size, 0);
        job->doneCount_ += 1;
    }
}

QFuture<bool> TransferService::recordRow(TransferJob* job, int index, const MediaItemPtr& item, const QString& dest) {
    ImportJournal::Row row;
    row.udid = job->udid_;
    row.phonePath = item->path;
    row.listedSize = item->listedSize;
    if (item->created && item->created->isValid())
        row.captureMs = item->created->toMSecsSinceEpoch();
    if (item->modified && item->modified->isValid())
        row.listedMs = item->modified->toMSecsSinceEpoch();
    row.destPath = dest;
    row.destSize = -1;  // read on the journal's thread
    row.copiedMs = QDateTime::currentMSecsSinceEpoch();
    row.jobId = job->id();
    return journal_->recordImport(std::move(row), index);
}

QCoro::Task<> TransferService::_afterRow(QFuture<bool> written, QString udid, QString path) {
    QPointer<TransferService> self(this);
    const std::optional<bool> done = co_await awaitWithin(written, kRowWait);
    if (!self || !done.value_or(false))
        co_return;
    // Only the phone whose library is open has its paths marked.
    if (!self->backend_ || ImportJournal::udidKey(self->udid_) != ImportJournal::udidKey(udid))
        co_return;
    if (self->importedPaths_.contains(path))
        co_return;
    self->importedPaths_.insert(path);
    Q_EMIT self->pathImported(path);
}

void TransferService::journalStatus(const TransferJob* job) {
    if (journal_ && !job->udid_.isEmpty())
        journal_->setJobStatus(job->id(), transferStatusName(job->status_));
}

bool TransferService::resume(const QString& jobId) {
    const auto found = std::find_if(jobs_.begin(), jobs_.end(), [&](const TransferJob* j) { return j->id() == jobId; });
    if (found == jobs_.end() || !(*found)->canResume())
        return false;
    TransferJob* old = *found;
    // The items as the open library lists them now, by phone path.
    QHash<QString, MediaItemPtr> byPath;
    if (itemSource_)
        for (const MediaItemPtr& item : itemSource_())
            if (item)
                byPath.insert(item->path, item);
    QList<MediaItemPtr> items;
    QSet<int> gone;
    QSet<int> deletable;
    items.reserve(old->items_.size());
    for (qsizetype index = 0; index < old->items_.size(); ++index) {
        const MediaItemPtr& before = old->items_[index];
        // Gone from the phone: not copied, and not deleted again when it
        // had arrived (and maybe been deleted) before.
        MediaItemPtr now = byPath.value(before->path);
        if (!now)
            gone.insert(int(index));
        // A file that arrived before may be deleted only while the phone
        // still lists it as it was then: one replaced under the same name
        // since was never copied.
        else if (old->deletable_.contains(int(index)) && sameListing(*before, *now))
            deletable.insert(int(index));
        items.append(now ? now : before);
    }
    auto* job = new TransferJob(old->id(), std::move(items), old->options_, this);
    job->udid_ = old->udid_;
    job->verified_ = old->verified_;
    job->gone_ = std::move(gone);
    job->deletable_ = std::move(deletable);
    prefill(job);
    const qsizetype at = found - jobs_.begin();
    jobs_.removeAt(at);
    dismissedBanners_.remove(old->id());
    old->deleteLater();
    if (journal_ && !job->udid_.isEmpty())
        journal_->setJobStatus(job->id(), QStringLiteral("queued"));
    adopt(job, at);
    QJSEngine::setObjectOwnership(job, QJSEngine::CppOwnership);
    _pump();
    return true;
}

QCoro::Task<> TransferService::loadInterrupted(QString udid) {
    if (!journal_ || udid.isEmpty())
        co_return;
    QPointer<TransferService> self(this);
    std::shared_ptr<ImportJournal> journal = journal_;
    const std::optional<QList<ImportJournal::Job>> records =
        co_await awaitWithin(journal->interruptedJobs(udid), std::chrono::milliseconds(kRowWait));
    // Only while that phone's library is still the open one.
    if (!self || !records || !self->backend_ || ImportJournal::udidKey(self->udid_) != ImportJournal::udidKey(udid))
        co_return;
    QHash<QString, MediaItemPtr> byPath;
    if (self->itemSource_)
        for (const MediaItemPtr& item : self->itemSource_())
            if (item)
                byPath.insert(item->path, item);
    bool added = false;
    for (const ImportJournal::Job& record : *records) {
        const bool listed = std::any_of(self->jobs_.cbegin(), self->jobs_.cend(),
                                        [&](const TransferJob* j) { return j->id() == record.id; });
        if (listed || record.items.isEmpty())
            continue;
        QList<MediaItemPtr> items;
        QSet<int> verified;
        QSet<int> gone;
        for (qsizetype index = 0; index < record.items.size(); ++index) {
            const ImportJournal::JobItem& entry = record.items[index];
            MediaItemPtr item = byPath.value(entry.path);
            if (entry.state == ImportJournal::ItemState::done)
                verified.insert(int(index));
            if (!item)
                gone.insert(int(index));
            if (!item)
                item = std::make_shared<MediaItem>(entry.path, entry.path.section(QLatin1Char('/'), -1), 0,
                                                   MediaType::photo);
            items.append(std::move(item));
        }
        auto* job = new TransferJob(record.id, std::move(items), record.options, self.data());
        job->udid_ = record.udid;
        job->status_ = TransferStatus::interrupted;
        job->verified_ = std::move(verified);
        job->gone_ = std::move(gone);
        prefill(job);
        QJSEngine::setObjectOwnership(job, QJSEngine::CppOwnership);
        // Newest first: after every listed job that started later.
        qsizetype at = 0;
        while (at < self->jobs_.size() && self->jobs_[at]->id().toLongLong() > record.id.toLongLong())
            ++at;
        self->adopt(job, at);
        added = true;
    }
    if (added)
        self->refreshResumable();
}

void TransferService::clearFinished() {
    QList<TransferJob*> kept;
    for (TransferJob* job : std::as_const(jobs_)) {
        if (job->status() == TransferStatus::running || job->status() == TransferStatus::queued) {
            kept.append(job);
            continue;
        }
        // A cleared interrupted job is given up: it does not come back.
        if (job->status() == TransferStatus::interrupted && journal_ && !job->udid_.isEmpty())
            journal_->setJobStatus(job->id(), QStringLiteral("dismissed"));
        job->deleteLater();
    }
    jobs_ = kept;
    QSet<QString> ids;
    for (const TransferJob* job : std::as_const(jobs_))
        ids.insert(job->id());
    dismissedBanners_.intersect(ids);
    Q_EMIT changed();
}

void TransferService::dismissBanner(const QString& id) {
    dismissedBanners_.insert(id);
    Q_EMIT changed();
}

TransferJob* TransferService::bannerJob() const {
    for (TransferJob* job : jobs_)
        if (!dismissedBanners_.contains(job->id()))
            return job;
    return nullptr;
}

QCoro::Task<> TransferService::_pump() {
    if (pumping_)
        co_return;
    pumping_ = true;
    QPointer<TransferService> self(this);
    std::exception_ptr error;
    try {
        while (self) {
            TransferJob* next = nullptr;
            for (auto it = self->jobs_.crbegin(); it != self->jobs_.crend(); ++it) {
                if ((*it)->status() == TransferStatus::queued) {
                    next = *it;
                    break;
                }
            }
            if (!next)
                break;
            co_await self->_runJob(next);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (self)
        self->pumping_ = false;
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> TransferService::_runJob(TransferJob* rawJob) {
    QPointer<TransferService> self(this);
    QPointer<TransferJob> job(rawJob);
    // The job keeps this file access even if the service's changes later.
    const std::shared_ptr<AfcBackend> backend = backend_;

    // Cancelling must reach this job's reads even after a device reset has
    // replaced the service's file access.
    {
        std::weak_ptr<AfcBackend> running = backend;
        std::function<void()> serviceHook = job->cancelHook_;
        job->cancelHook_ = [running, serviceHook, job]() {
            if (serviceHook)
                serviceHook();
            if (const auto own = running.lock(); own && job)
                own->abortActive(job.data());
        };
    }

    // A job taken up again shows what it verified before.
    prefill(job);
    const bool journaled = journal_ && !job->udid_.isEmpty();
    job->status_ = TransferStatus::running;
    if (journaled)
        journal_->setJobStatus(job->id(), QStringLiteral("running"));
    job->startedAt_ = QDateTime::currentDateTime();
    job->startedTick_ = Clock::current().now();
    job->notify();
    Q_EMIT changed();

    if (!backend) {
        job->status_ = TransferStatus::failed;
        job->finishedAt_ = QDateTime::currentDateTime();
        job->finishedTick_ = Clock::current().now();
        for (qsizetype index = 0; index < job->items_.size(); ++index)
            if (!job->verified_.contains(int(index)) && !job->gone_.contains(int(index)))
                job->results_.append(TransferFileResult{job->items_[index], QStringLiteral("Device not connected")});
        journalStatus(job);
        job->notify();
        Q_EMIT changed();
        co_return;
    }

    const std::shared_ptr<ImageConverter> converter = job->options_.convertHeic ? this->converter() : nullptr;
    const QList<MediaItemPtr> items = job->items_;
    const bool deleteAfter = job->options_.deleteAfter;
    QList<MediaItemPtr> deletions;
    auto videos = std::make_shared<VideoLedger>();
    // The journal rows written in this run, by item index.
    QList<std::pair<int, QFuture<bool>>> rows;
    bool phoneGone = false;

    for (qsizetype index = 0; index < items.size(); ++index) {
        const MediaItemPtr& item = items[index];
        if (!self || !job)
            co_return;
        if (job->cancelled_)
            break;
        // Verified by an earlier run of the job, or no longer on the phone.
        if (job->verified_.contains(int(index)) || job->gone_.contains(int(index)))
            continue;
        job->current_ = item;
        job->notify();

        std::optional<FileOutcome> outcome;
        std::exception_ptr failure;
        try {
            outcome = co_await self->_transferOne(job, backend, converter, item, videos);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !job)
            co_return;

        if (failure) {
            const QString text = errorText(failure);
            job->results_.append(TransferFileResult{item, text});
            if (journaled)
                self->journal_->setItemState(job->id(), int(index), ImportJournal::ItemState::failed, text);
        } else {
            job->results_.append(TransferFileResult{item, std::nullopt, outcome->kind == Outcome::skipped});
            if (outcome->kind == Outcome::skipped)
                job->skippedCount_ += 1;
            else
                job->copiedBytes_ += std::max<qint64>(item->size, 0);
            // Copied, or already there as the same file, with its motion
            // video: the item is at the destination. With a journal it counts
            // as imported (and the phone's copy may go) once its row is
            // written; the engine does not wait for that.
            if (journaled) {
                QFuture<bool> written = self->recordRow(job, int(index), item, outcome->path);
                rows.append({int(index), written});
                self->_afterRow(written, job->udid_, item->path);
            } else {
                job->verified_.insert(int(index));
                if (deleteAfter)
                    deletions.append(item);
            }
        }
        job->doneBytes_ += std::max<qint64>(item->size, 0);
        job->doneCount_ += 1;
        job->notify();

        // A failure may mean that the phone went away: then every item left
        // fails at once instead of each waiting for its own time limit.
        if (failure && !job->cancelled_ && index + 1 < items.size()) {
            auto check = backend->reachable();
            const bool attached = co_await check;
            if (!self || !job)
                co_return;
            if (!attached) {
                phoneGone = true;
                for (qsizetype rest = index + 1; rest < items.size(); ++rest) {
                    if (job->verified_.contains(int(rest)) || job->gone_.contains(int(rest)))
                        continue;
                    job->results_.append(TransferFileResult{items[rest], kPhoneGone});
                    job->doneBytes_ += std::max<qint64>(items[rest]->size, 0);
                    job->doneCount_ += 1;
                }
                job->notify();
                break;
            }
        }
    }

    // The rows of this run on the disk: only those items count as verified
    // (and may be deleted from the phone).
    if (journaled) {
        const auto deadline = Clock::current().now() + std::chrono::milliseconds(kRowWait);
        for (const auto& [index, written] : std::as_const(rows)) {
            const auto left = std::max(std::chrono::milliseconds(0), deadline - Clock::current().now());
            const std::optional<bool> done = co_await awaitWithin(written, left);
            if (!self || !job)
                co_return;
            if (done.value_or(false)) {
                job->verified_.insert(index);
                job->deletable_.insert(index);
            }
        }
        // With a journal, the items whose row was written in this job (before
        // an interruption included, while the phone still lists them as they
        // were copied) are the ones that may go.
        if (deleteAfter)
            for (qsizetype index = 0; index < items.size(); ++index)
                if (job->deletable_.contains(int(index)) && !job->gone_.contains(int(index)))
                    deletions.append(items[index]);
    }

    if (!deletions.isEmpty() && !job->cancelled_) {
        int deleted = 0;
        if (const DeleteAfter onDeleteAfter = self->onDeleteAfter_) {
            try {
                deleted = (co_await onDeleteAfter(job->udid_, deletions)).value_or(0);
            } catch (...) {
                deleted = 0;
            }
        }
        if (!self || !job)
            co_return;
        job->deletedCount_ = deleted;
        job->notify();
    }

    job->current_.reset();
    job->finishedAt_ = QDateTime::currentDateTime();
    job->finishedTick_ = Clock::current().now();
    const bool allFailed = !job->results_.isEmpty() && job->results_.size() == job->items_.size() &&
                           job->errorCount() == job->results_.size();
    // Cut short by the program's end or an unplug: resumable when journaled.
    if (job->cancelled_)
        job->status_ = self->shuttingDown_ && journaled ? TransferStatus::interrupted : TransferStatus::cancelled;
    else if (phoneGone)
        job->status_ = TransferStatus::interrupted;
    else if (allFailed)
        job->status_ = TransferStatus::failed;
    else
        job->status_ = TransferStatus::completed;
    self->journalStatus(job);
    self->refreshResumable();
    job->notify();
    Q_EMIT self->changed();
}

QCoro::Task<TransferService::FileOutcome> TransferService::_transferOne(QPointer<TransferJob> job,
                                                                       std::shared_ptr<AfcBackend> backend,
                                                                       std::shared_ptr<ImageConverter> converter,
                                                                       MediaItemPtr item,
                                                                       std::shared_ptr<VideoLedger> videos) {
    QPointer<TransferService> self(this);
    const TransferOptions options = job->options_;

    // Phone names choose only names inside the destination.
    QString relative = item->path;
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    QStringList components = relative.split(QLatin1Char('/'));
    components.removeLast();
    if (!plainName(item->name))
        throw ItemFailure(QStringLiteral("unsafe file name"));
    if (options.keepStructure)
        for (const QString& component : std::as_const(components))
            if (!plainName(component))
                throw ItemFailure(QStringLiteral("unsafe folder name"));

    // The motion video, unless this job has already dealt with it (a .MOV
    // shared by a JPEG and a HEIC of the same name).
    std::optional<QString> videoPath = item->pairedVideo;
    QString videoExt;
    bool videoPending = false;
    if (videoPath) {
        const QString videoName = videoPath->section(QLatin1Char('/'), -1);
        if (!plainName(videoName))
            throw ItemFailure(QStringLiteral("unsafe file name"));
        videoExt = extensionOf(videoName);
        videoPending = !videos->contains(*videoPath);
    }

    if (options.destination.isEmpty())
        throw ItemFailure(QStringLiteral("no destination folder"));
    const QString subFolder = options.keepStructure ? components.join(QLatin1Char('/')) : QString();
    const QString folder = subFolder.isEmpty() ? options.destination : QDir(options.destination).filePath(subFolder);
    if (!QDir().mkpath(folder))
        throw ItemFailure(QStringLiteral("cannot create folder ") + folder);

    const bool convert = converter && options.convertHeic && item->isHeic();
    const QString name = item->name;
    const QString ext = extensionOf(name);
    const QString base = name.left(name.size() - ext.size());
    const QDir dir(folder);

    // Every final path an item writes: its name, the JPEG of a conversion
    // and its motion video under the same base name. A name is taken when
    // any of them was given out earlier in this job.
    struct Claim {
        QString candidate;
        QString output;
        QString video;  // empty without a motion video to copy
        QStringList paths() const {
            QStringList all = {candidate.toLower()};
            if (output != candidate)
                all << output.toLower();
            if (!video.isEmpty())
                all << video.toLower();
            return all;
        }
    };
    auto claimFor = [&](const QString& fileBase) {
        Claim claim;
        claim.candidate = dir.filePath(fileBase + ext);
        claim.output = convert ? dir.filePath(fileBase + QStringLiteral(".jpg")) : claim.candidate;
        if (videoPending)
            claim.video = dir.filePath(fileBase + videoExt);
        return claim;
    };
    auto taken = [&](const Claim& claim) {
        const QStringList paths = claim.paths();
        return std::any_of(paths.begin(), paths.end(), [&](const QString& p) { return job->takenPaths_.contains(p); });
    };

    // The first name whose files are free or already this item's own.
    const QList<QDateTime> times = engineTimes(*item);
    std::optional<qint64> photoSize = item->listedSize > 0 ? std::optional<qint64>(item->listedSize) : std::nullopt;
    std::optional<qint64> videoSize =
        item->pairedVideoSize > 0 ? std::optional<qint64>(item->pairedVideoSize) : std::nullopt;
    Claim claim;
    bool photoThere = false;
    bool videoThere = false;
    for (int n = 1;; ++n) {
        if (n > kMaxNumberedNames)
            throw ItemFailure(QStringLiteral("no free file name"));
        claim = claimFor(n == 1 ? base : base + QStringLiteral(" (%1)").arg(n));
        if (taken(claim))
            continue;
        if (options.overwrite)
            break;
        const bool outputOccupied = occupied(claim.output);
        const bool candidateOccupied = claim.candidate != claim.output && occupied(claim.candidate);
        if ((outputOccupied || candidateOccupied) && !photoSize) {
            auto asked = backend->size(item->path);
            photoSize = (co_await asked).value_or(-1);
            if (!job)
                throw ItemFailure(QStringLiteral("cancelled"));
        }
        photoThere = false;
        if (outputOccupied)
            photoThere = sameFile(claim.output, *photoSize, times, convert);
        else if (candidateOccupied)
            photoThere = sameFile(claim.candidate, *photoSize, times, false);  // kept when conversion failed
        if ((outputOccupied || candidateOccupied) && !photoThere)
            continue;
        videoThere = false;
        if (!claim.video.isEmpty() && occupied(claim.video)) {
            if (!videoSize) {
                auto asked = backend->size(*videoPath);
                videoSize = (co_await asked).value_or(-1);
                if (!job)
                    throw ItemFailure(QStringLiteral("cancelled"));
            }
            videoThere = sameFile(claim.video, *videoSize, times, false);
            if (!videoThere)
                continue;
        }
        break;
    }
    for (const QString& path : claim.paths())
        job->takenPaths_.insert(path);

    FileOutcome outcome{Outcome::skipped, occupied(claim.output) ? claim.output : claim.candidate};
    if (!photoThere) {
        auto download = _download(job, backend, converter, item, claim.candidate, convert ? claim.output : QString());
        const QString written = co_await download;
        outcome = FileOutcome{Outcome::copied, written};
    }

    if (videoPath) {
        bool stored = videos->value(*videoPath, false);
        if (videoPending) {
            stored = videoThere;
            if (!stored && self && job) {
                auto video = std::make_shared<MediaItem>(*videoPath, videoPath->section(QLatin1Char('/'), -1), 0,
                                                         MediaType::video);
                video->listedSize = videoSize.value_or(0) > 0 ? *videoSize : 0;
                video->created = item->created ? item->created : item->modified;
                try {
                    auto download = self->_download(job, backend, nullptr, video, claim.video, QString());
                    co_await download;
                    stored = true;
                } catch (...) {
                    stored = false;
                }
            }
            videos->insert(*videoPath, stored);
        }
        if (!stored)
            throw ItemFailure(QStringLiteral("motion video not copied"));
    }
    co_return outcome;
}

QCoro::Task<QString> TransferService::_download(QPointer<TransferJob> job, std::shared_ptr<AfcBackend> backend,
                                                std::shared_ptr<ImageConverter> converter, MediaItemPtr item,
                                                QString target, QString converted) {
    QPointer<TransferService> self(this);
    const bool overwrite = job->options_.overwrite;
    const QString part = partPathFor(target);
    partFiles_.insert(part);
    auto drop = [self](const QString& path) {
        if (self)
            self->partFiles_.remove(path);
        QFile::remove(path);
    };

    bool got = false;
    try {
        auto get = backend->get(item->path, part, job.data());
        got = co_await get;
    } catch (...) {
        drop(part);
        throw;
    }
    if (!got) {
        drop(part);
        throw ItemFailure(QStringLiteral("read failed"));
    }
    if (!job || !self) {
        drop(part);
        throw ItemFailure(QStringLiteral("cancelled"));
    }
    // A read cut short (the phone pulled out) must not pass for a copy; a
    // size the listing did not give is asked of the phone.
    qint64 expected = item->listedSize;
    if (expected <= 0) {
        auto asked = backend->size(item->path);
        expected = (co_await asked).value_or(-1);
        if (!job || !self) {
            drop(part);
            throw ItemFailure(QStringLiteral("cancelled"));
        }
    }
    if (expected < 0) {
        drop(part);
        throw ItemFailure(QStringLiteral("size unknown"));
    }
    if (QFileInfo(part).size() != expected) {
        drop(part);
        throw ItemFailure(QStringLiteral("size mismatch"));
    }

    if (!converted.isEmpty() && converter) {
        const QString jpegPart = partPathFor(converted);
        partFiles_.insert(jpegPart);
        auto conversion = converter->convertToJpeg(part, jpegPart, kJpegQuality);
        const bool done = co_await conversion;
        // The marks go on before the rename: a file in place always carries
        // them, so a run cut short right after it still knows the file.
        if (done && QFileInfo(jpegPart).size() > 0) {
            markSourceSize(jpegPart, expected);
            applyTimestamp(jpegPart, *item);
        }
        if (done && QFileInfo(jpegPart).size() > 0 && moveIntoPlace(jpegPart, converted, overwrite)) {
            drop(jpegPart);
            drop(part);
            co_return converted;
        }
        // A photo that cannot be converted is kept as it came.
        drop(jpegPart);
    }

    // The time goes on before the rename (see above).
    applyTimestamp(part, *item);
    if (!moveIntoPlace(part, target, overwrite)) {
        drop(part);
        throw ItemFailure(occupied(target) ? QStringLiteral("destination exists") : QStringLiteral("rename failed"));
    }
    if (self)
        self->partFiles_.remove(part);
    co_return target;
}

void TransferService::setInstance(TransferService* instance) { g_instance = instance; }

TransferService* TransferService::instance() { return g_instance; }

TransferService* TransferService::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

}  // namespace corvane
