#include "services/transfer_service.h"

#include "core/async/clock.h"
#include "core/platform/image_converter.h"
#include "services/afc_backend.h"
#include "services/tool_exceptions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QMetaObject>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace corvane {

namespace {

QPointer<TransferService> g_instance;

const QString kPart = QStringLiteral(".part");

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

}  // namespace

TransferService::TransferService(QObject* parent) : QObject(parent) {}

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
    jobs_.prepend(job);
    Q_EMIT changed();
    _pump();
    return job;
}

void TransferService::clearFinished() {
    QList<TransferJob*> kept;
    for (TransferJob* job : std::as_const(jobs_)) {
        if (job->status() == TransferStatus::running || job->status() == TransferStatus::queued)
            kept.append(job);
        else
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

    job->status_ = TransferStatus::running;
    job->startedAt_ = QDateTime::currentDateTime();
    job->startedTick_ = Clock::current().now();
    job->notify();
    Q_EMIT changed();

    if (!backend) {
        job->status_ = TransferStatus::failed;
        job->finishedAt_ = QDateTime::currentDateTime();
        job->finishedTick_ = Clock::current().now();
        for (const MediaItemPtr& item : job->items_)
            job->results_.append(TransferFileResult{item, QStringLiteral("Device not connected")});
        job->notify();
        Q_EMIT changed();
        co_return;
    }

    const std::shared_ptr<ImageConverter> converter = job->options_.convertHeic ? this->converter() : nullptr;
    const QList<MediaItemPtr> items = job->items_;
    const bool deleteAfter = job->options_.deleteAfter;
    QList<MediaItemPtr> deletions;

    for (const MediaItemPtr& item : items) {
        if (!self || !job)
            co_return;
        if (job->cancelled_)
            break;
        job->current_ = item;
        job->notify();

        std::optional<FileOutcome> outcome;
        std::exception_ptr failure;
        try {
            outcome = co_await self->_transferOne(job, backend, converter, item);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !job)
            co_return;

        if (failure) {
            job->results_.append(TransferFileResult{item, errorText(failure)});
        } else {
            job->results_.append(TransferFileResult{item, std::nullopt});
            if (outcome->kind == Outcome::skipped)
                job->skippedCount_ += 1;

            // The motion video of a live photo travels with its photo. Its
            // failure is not recorded, but then the photo stays on the phone.
            bool videoCopied = true;
            if (item->pairedVideo) {
                const QString videoPath = *item->pairedVideo;
                auto video = std::make_shared<MediaItem>(videoPath, videoPath.section(QLatin1Char('/'), -1), 0,
                                                         MediaType::video);
                // A silently short video must not let its photo be deleted.
                video->listedSize = item->pairedVideoSize;
                video->created = item->created ? item->created : item->modified;
                videoCopied = false;
                try {
                    const FileOutcome videoOutcome = co_await self->_transferOne(job, backend, converter, video);
                    videoCopied = videoOutcome.kind == Outcome::copied;
                } catch (...) {
                }
                if (!self || !job)
                    co_return;
            }
            if (outcome->kind == Outcome::copied) {
                job->copiedBytes_ += std::max<qint64>(item->size, 0);
                if (deleteAfter && videoCopied)
                    deletions.append(item);
            }
        }
        job->doneBytes_ += std::max<qint64>(item->size, 0);
        job->doneCount_ += 1;
        job->notify();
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
    if (job->cancelled_)
        job->status_ = TransferStatus::cancelled;
    else if (allFailed)
        job->status_ = TransferStatus::failed;
    else
        job->status_ = TransferStatus::completed;
    job->notify();
    Q_EMIT self->changed();
}

QCoro::Task<TransferService::FileOutcome> TransferService::_transferOne(QPointer<TransferJob> job,
                                                                       std::shared_ptr<AfcBackend> backend,
                                                                       std::shared_ptr<ImageConverter> converter,
                                                                       MediaItemPtr item) {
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

    if (options.destination.isEmpty())
        throw ItemFailure(QStringLiteral("no destination folder"));
    const QString subFolder = options.keepStructure ? components.join(QLatin1Char('/')) : QString();
    const QString folder = subFolder.isEmpty() ? options.destination : QDir(options.destination).filePath(subFolder);
    if (!QDir().mkpath(folder))
        throw ItemFailure(QStringLiteral("cannot create folder ") + folder);

    const bool convert = converter && options.convertHeic && item->isHeic();
    const QString name = item->name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    const QDir dir(folder);

    // Every path an item writes: its final name, the JPEG of a conversion and
    // the ".part" files beside them. A name is taken when any of them was
    // given out earlier in this job, so no download can land on (and the
    // downloader's clean-up remove) another item's file.
    struct Claim {
        QString candidate;
        QString output;
        QStringList paths() const {
            QStringList all = {candidate.toLower(), (candidate + kPart).toLower()};
            if (output != candidate)
                all << output.toLower() << (output + kPart).toLower();
            return all;
        }
    };
    auto claimFor = [&](const QString& fileBase) {
        Claim claim;
        claim.candidate = dir.filePath(fileBase + ext);
        claim.output = convert ? dir.filePath(fileBase + QStringLiteral(".jpg")) : claim.candidate;
        return claim;
    };
    auto taken = [&](const Claim& claim) {
        const QStringList paths = claim.paths();
        return std::any_of(paths.begin(), paths.end(), [&](const QString& p) { return job->takenPaths_.contains(p); });
    };
    Claim claim = claimFor(base);
    for (int n = 2; taken(claim); ++n)
        claim = claimFor(base + QStringLiteral(" (%1)").arg(n));

    if (!options.overwrite && (occupied(claim.output) || occupied(claim.candidate)))
        co_return FileOutcome{Outcome::skipped, claim.output};

    for (const QString& path : claim.paths())
        job->takenPaths_.insert(path);

    const QString part = claim.candidate + kPart;
    const void* owner = job.data();
    bool got = false;
    try {
        got = co_await backend->get(item->path, part, owner);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    if (!got) {
        QFile::remove(part);
        throw ItemFailure(QStringLiteral("read failed"));
    }
    if (!job) {
        QFile::remove(part);
        throw ItemFailure(QStringLiteral("cancelled"));
    }
    // A read cut short (the phone pulled out) must not pass for a copy.
    if (item->listedSize > 0 && QFileInfo(part).size() != item->listedSize) {
        QFile::remove(part);
        throw ItemFailure(QStringLiteral("size mismatch"));
    }

    if (convert) {
        const QString jpegPart = claim.output + kPart;
        const bool converted = co_await converter->convertToJpeg(part, jpegPart, kJpegQuality);
        if (converted && QFileInfo(jpegPart).size() > 0 && moveIntoPlace(jpegPart, claim.output, options.overwrite)) {
            QFile::remove(part);
            applyTimestamp(claim.output, *item);
            co_return FileOutcome{Outcome::copied, claim.output};
        }
        // A photo that cannot be converted is kept as it came.
        QFile::remove(jpegPart);
    }

    if (!moveIntoPlace(part, claim.candidate, options.overwrite)) {
        QFile::remove(part);
        throw ItemFailure(occupied(claim.candidate) ? QStringLiteral("destination exists")
                                                    : QStringLiteral("rename failed"));
    }
    applyTimestamp(claim.candidate, *item);
    co_return FileOutcome{Outcome::copied, claim.candidate};
}

void TransferService::setInstance(TransferService* instance) { g_instance = instance; }

TransferService* TransferService::instance() { return g_instance; }

TransferService* TransferService::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

}  // namespace corvane
