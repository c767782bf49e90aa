#include "host/ptp_session.h"

#include "host/ptp_log.h"
#include "host/ptp_names.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <map>

namespace corvane::host {

using namespace std::chrono_literals;

namespace {

constexpr auto kStartCheck = 10s;
constexpr auto kPollInterval = 3s;
constexpr auto kRetryShort = 5s;
constexpr auto kRetryLong = 20s;
constexpr int kShortRetries = 12;
constexpr int kStalledPolls = 15;
constexpr auto kStalledMinOpen = 60s;
constexpr auto kQueueCheck = 20s;
constexpr auto kQueueDeadline = 900s;
constexpr auto kMinReplyTimeout = 60s;
constexpr auto kReplyTimeoutPerFile = 200ms;

QString displayName(const QString& name) { return name.isEmpty() ? QStringLiteral("?") : name; }

QList<CameraFile> filesOnly(const std::optional<QList<CameraFile>>& list) {
    QList<CameraFile> files;
    if (!list)
        return files;
    for (const CameraFile& f : *list)
        if (f.isFile)
            files.append(f);
    return files;
}

}  // namespace

PtpSession::PtpSession(BrowserFactory browserFactory, QObject* parent)
    : QObject(parent),
      browserFactory_(std::move(browserFactory)),
      sessionOpenedAt_(std::numeric_limits<qint64>::min() / 2) {}

PtpSession::~PtpSession() {
    if (camera_)
        camera_->setDelegate(nullptr);
    if (browser_)
        browser_->setDelegate(nullptr);
}

void PtpSession::start() {
    if (started_)
        return;
    started_ = true;
    auto browser = browserFactory_();
    browser->setDelegate(this);
    browser->setBrowsedDeviceTypeMask(DeviceBrowser::kCameraType | DeviceBrowser::kLocalLocation);
    ptpLog(QStringLiteral("browse mask set directly"));
    browser_ = std::move(browser);
    browser_->start();
    ptpLog(QStringLiteral("browsing for cameras"));
    HostClock::current().callAfter(kStartCheck, this, [this]() {
        if (!camera_) {
            const qsizetype seen = browser_ ? browser_->devices().size() : 0;
            ptpLog(QStringLiteral("still no camera after 10s (browser sees %1 device(s))").arg(seen));
        } else if (!camera_->hasOpenSession()) {
            ptpLog(QStringLiteral("camera found but the phone is locked — waiting for it"));
        }
    });
}

void PtpSession::whenCameraKnown(std::chrono::milliseconds within, CameraCallback callback) {
    if (camera_) {
        callback(true);
        return;
    }
    cameraWaiters_.push_back(std::move(callback));
    HostClock::current().callAfter(within, this, [this]() { flushCameraWaiters(camera_ != nullptr); });
}

void PtpSession::flushCameraWaiters(bool value) {
    std::vector<CameraCallback> waiters;
    waiters.swap(cameraWaiters_);
    for (const CameraCallback& waiter : waiters)
        waiter(value);
}

int PtpSession::mediaFileCount() const {
    if (!camera_)
        return 0;
    const auto files = camera_->mediaFiles();
    return files ? static_cast<int>(files->size()) : 0;
}

QVariantMap PtpSession::catalogStatus() const {
    const bool hasCam = camera_ != nullptr;
    int percent = 0;
    if (catalogReady_)
        percent = 100;
    else if (hasCam)
        percent = camera_->contentCatalogPercentCompleted();
    return {
        {QStringLiteral("hasCamera"), hasCam},
        {QStringLiteral("sessionOpen"), hasCam && camera_->hasOpenSession()},
        {QStringLiteral("ready"), catalogReady_},
        {QStringLiteral("percent"), percent},
        {QStringLiteral("files"), mediaFileCount()},
    };
}

// --- Finding and losing the camera -----------------------------------------

void PtpSession::browserDidAddDevice(DeviceBrowser*, CameraDevice* device) {
    if (camera_ || !device || !device->isCamera())
        return;
    camera_ = device;
    device->setDelegate(this);
    ptpLog(QStringLiteral("camera found: ") + displayName(device->name()));
    flushCameraWaiters(true);
    // The waiters' callbacks may have dropped the device; ask only if it stays.
    if (camera_ == device)
        device->requestOpenSession();
}

void PtpSession::browserDidRemoveDevice(DeviceBrowser*, CameraDevice* device) {
    if (device && device == camera_)
        forgetCamera(QStringLiteral("device_disconnected"));
}

void PtpSession::cameraWasRemoved(CameraDevice* device) {
    if (device && device == camera_)
        forgetCamera(QStringLiteral("device_disconnected"));
}

void PtpSession::forgetCamera(const QString& reason) {
    catalogReady_ = false;
    lastFileCount_ = -1;
    sessionRetry_.cancel();
    openAttempts_ = 0;
    if (camera_)
        camera_->setDelegate(nullptr);
    camera_ = nullptr;
    flushCameraWaiters(false);
    outstanding_.reset();
    if (active_)
        finish(active_, {}, reason);
    std::deque<JobPtr> jobs;
    jobs.swap(queue_);
    for (const JobPtr& job : jobs)
        finish(job, {}, reason);
}

// --- The session -------------------------------------------------------------

void PtpSession::cameraDidOpenSession(CameraDevice* device, const std::optional<QString>& error) {
    if (device != camera_)
        return;
    if (error) {
        ptpLog(QStringLiteral("session refused: ") + *error);
        scheduleSessionRetry();
        return;
    }
    sessionRetry_.cancel();
    openAttempts_ = 0;
    ptpLog(QStringLiteral("session open, building the catalogue"));
    lastFileCount_ = -1;
    lastPercent_ = -1;
    percentStuckPolls_ = 0;
    sessionOpenedAt_ = now();
    pollCatalog();
}

void PtpSession::cameraDidCloseSession(CameraDevice*) {}

void PtpSession::scheduleSessionRetry() {
    sessionRetry_.cancel();
    ++openAttempts_;
    const auto delay = openAttempts_ <= kShortRetries ? kRetryShort : kRetryLong;
    sessionRetry_ = HostClock::current().callAfter(delay, this, [this]() {
        if (camera_ && !camera_->hasOpenSession())
            camera_->requestOpenSession();
    });
}

// --- The catalogue -------------------------------------------------------------

void PtpSession::pollCatalog() {
    HostClock::current().callAfter(kPollInterval, this, [this]() { pollStep(); });
}

void PtpSession::pollStep() {
    if (catalogReady_ || !camera_)
        return;
    if (!camera_->hasOpenSession()) {
        pollCatalog();
        return;
    }
    const int percent = camera_->contentCatalogPercentCompleted();
    const int files = mediaFileCount();
    if (percent >= 100) {
        markCatalogReady(QStringLiteral("100%"));
        return;
    }
    if (percent == lastPercent_ && files == lastFileCount_)
        ++percentStuckPolls_;
    else
        percentStuckPolls_ = 0;
    lastPercent_ = percent;
    lastFileCount_ = files;
    const auto open = now() - sessionOpenedAt_;
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(open).count();
    if (seconds % 15 <= 2)
        ptpLog(QStringLiteral("catalogue %1% (%2 files) after %3s").arg(percent).arg(files).arg(seconds));
    if (percentStuckPolls_ >= kStalledPolls && files >= 1 && open >= kStalledMinOpen) {
        markCatalogReady(QStringLiteral("stalled"));
        return;
    }
    pollCatalog();
}

void PtpSession::cameraDidBecomeReadyWithCompleteContentCatalog(CameraDevice* device) {
    if (device == camera_)
        markCatalogReady(QStringLiteral("callback"));
}

void PtpSession::markCatalogReady(const QString& source) {
    if (catalogReady_)
        return;
    catalogReady_ = true;
    catalogSource_ = source;
    ptpLog(QStringLiteral("catalogue ready (%1), %2 file(s)").arg(source).arg(mediaFileCount()));
    pump();
}

// --- Delete jobs -----------------------------------------------------------------

void PtpSession::deleteNames(const QStringList& names, PtpJob::Done done) {
    start();
    auto job = std::make_shared<PtpJob>();
    job->id = ++nextJobId_;
    for (const QString& name : names) {
        const QString upper = name.toUpper();
        if (!job->names.contains(upper))
            job->names.append(upper);
    }
    job->done = std::move(done);
    queue_.push_back(job);
    pump();
    watchJob(job, now() + kQueueDeadline);
}

void PtpSession::pump() {
    if (active_ || queue_.empty())
        return;
    const JobPtr job = queue_.front();
    if (outstanding_) {
        ptpLog(QStringLiteral("job %1 is waiting: the previous delete has not answered").arg(job->id));
        return;
    }
    if (!camera_) {
        ptpLog(QStringLiteral("no camera yet, request is waiting"));
        return;
    }
    const auto list = camera_->mediaFiles();
    if (!catalogReady_ || !list) {
        ptpLog(QStringLiteral("catalogue still building, request is waiting"));
        return;
    }
    queue_.pop_front();
    active_ = job;

    const QList<CameraFile> catalogue = filesOnly(list);
    QHash<QString, qsizetype> byName;
    QHash<QString, QList<qsizetype>> byStem;
    for (qsizetype i = 0; i < catalogue.size(); ++i) {
        const QString& name = catalogue[i].name;
        if (name.isEmpty())
            continue;
        byName.insert(name.toUpper(), i);
        byStem[fileStem(name)].append(i);
    }

    QSet<qsizetype> chosen;
    QList<CameraFile> toDelete;
    QStringList pending;
    QStringList catalogNames;
    QStringList unmatched;
    for (const QString& requested : job->names) {
        qsizetype match = -1;
        const auto exact = byName.constFind(requested);
        if (exact != byName.constEnd()) {
            match = exact.value();
        } else {
            const QList<qsizetype> candidates = byStem.value(fileStem(requested));
            const QString family = fileFamily(requested);
            QList<qsizetype> sameFamily;
            for (qsizetype c : candidates)
                if (fileFamily(catalogue[c].name) == family)
                    sameFamily.append(c);
            if (sameFamily.size() == 1)
                match = sameFamily.first();
            else if (family != QStringLiteral("video") && family != QStringLiteral("image") && candidates.size() == 1)
                match = candidates.first();
            if (match < 0) {
                unmatched.append(requested);
                continue;
            }
            ptpLog(QStringLiteral("matched %1 by stem → %2").arg(requested, displayName(catalogue[match].name)));
        }
        if (!chosen.contains(match)) {
            chosen.insert(match);
            toDelete.append(catalogue[match]);
        }
        pending.append(requested);
        catalogNames.append(catalogue[match].name.isEmpty() ? requested : catalogue[match].name);
    }

    if (toDelete.isEmpty()) {
        ptpLog(QStringLiteral("none of those files are on the device (%1 listed, catalogue via %2)")
                   .arg(catalogue.size())
                   .arg(catalogSource_));
        logSample(catalogue, unmatched);
        finish(job, {}, QStringLiteral("not_found"));
        pump();
        return;
    }
    if (!unmatched.isEmpty()) {
        ptpLog(QStringLiteral("%1 name(s) had no match: %2").arg(unmatched.size()).arg(unmatched.join(QStringLiteral(", "))));
        logSample(catalogue, unmatched);
    }
    job->pending = pending;
    job->catalogNames = catalogNames;
    outstanding_ = job;
    ptpLog(QStringLiteral("job %1: deleting %2 file(s)").arg(job->id).arg(pending.size()));
    camera_->requestDeleteFiles(toDelete);
    const auto timeout = std::max<std::chrono::milliseconds>(kReplyTimeoutPerFile * toDelete.size(), kMinReplyTimeout);
    HostClock::current().callAfter(timeout, this, [this, job, timeout]() {
        if (outstanding_ != job)
            return;
        ptpLog(QStringLiteral("job %1: no reply after %2s, moving on")
                   .arg(job->id)
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
        outstanding_.reset();
        finish(job, {}, QStringLiteral("timeout"));
        pump();
    });
}

void PtpSession::cameraDidDeleteFiles(CameraDevice*, const std::optional<QString>& error) {
    if (!outstanding_) {
        ptpLog(QStringLiteral("ignored a delete reply that belongs to no live job"));
        pump();
        return;
    }
    const JobPtr job = outstanding_;
    outstanding_.reset();
    if (!error) {
        ptpLog(QStringLiteral("job %1: delete finished, %2 removed").arg(job->id).arg(job->pending.size()));
        finish(job, job->pending, std::nullopt);
        pump();
        return;
    }
    ptpLog(QStringLiteral("job %1: delete reported an error: %2").arg(job->id).arg(*error));
    // Which files went is decided by listing again. Without a list to read
    // nothing can be confirmed, so nothing is reported as deleted.
    const auto list = camera_ ? camera_->mediaFiles() : std::nullopt;
    QStringList deleted;
    if (list) {
        QSet<QString> present;
        for (const CameraFile& f : *list)
            present.insert(f.name.toUpper());
        for (qsizetype i = 0; i < job->pending.size(); ++i)
            if (!present.contains(job->catalogNames[i].toUpper()))
                deleted.append(job->pending[i]);
    }
    finish(job, deleted, QStringLiteral("delete_refused"));
    pump();
}

void PtpSession::watchJob(const JobPtr& job, std::chrono::milliseconds deadline) {
    HostClock::current().callAfter(kQueueCheck, this, [this, job, deadline]() {
        if (job->finished)
            return;
        if (active_ == job) {
            watchJob(job, deadline);
            return;
        }
        const auto it = std::find(queue_.begin(), queue_.end(), job);
        if (it == queue_.end()) {
            ptpLog(QStringLiteral("job %1 was lost; answering with a timeout").arg(job->id));
            finish(job, {}, QStringLiteral("timeout"));
            return;
        }
        if (now() < deadline) {
            watchJob(job, deadline);
            return;
        }
        ptpLog(QStringLiteral("job %1 gave up waiting for the catalogue").arg(job->id));
        queue_.erase(it);
        QString reason;
        if (!camera_)
            reason = QStringLiteral("no_camera");
        else if (camera_->hasOpenSession())
            reason = QStringLiteral("catalog_timeout");
        else
            reason = QStringLiteral("device_locked");
        finish(job, {}, reason);
    });
}

void PtpSession::finish(const JobPtr& job, const QStringList& deleted, const std::optional<QString>& error) {
    if (job->finished)
        return;
    job->finished = true;
    if (active_ == job)
        active_.reset();
    if (outstanding_ == job)
        outstanding_.reset();
    if (job->done)
        job->done(deleted, deleted.isEmpty() ? error : std::nullopt);
}

void PtpSession::logSample(const QList<CameraFile>& catalogue, const QStringList& names) {
    QHash<QString, int> byExtension;
    QList<qlonglong> numbers;
    for (const CameraFile& f : catalogue) {
        const QString upper = f.name.toUpper();
        const qsizetype dot = upper.lastIndexOf(QLatin1Char('.'));
        byExtension[dot < 0 ? QStringLiteral("(none)") : upper.mid(dot)] += 1;
        bool ok = false;
        const qlonglong n = nameDigits(f.name).toLongLong(&ok);
        if (ok)
            numbers.append(n);
    }
    std::vector<std::pair<QString, int>> counts;
    for (auto it = byExtension.cbegin(); it != byExtension.cend(); ++it)
        counts.emplace_back(it.key(), it.value());
    // Largest count first; equal counts by key, so the line reads the same every run.
    std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QStringList parts;
    for (const auto& [key, count] : counts)
        parts.append(QStringLiteral("%1=%2").arg(key).arg(count));
    ptpLog(QStringLiteral("  catalogue by extension: ") + parts.join(QLatin1Char(' ')));
    if (!numbers.isEmpty()) {
        const auto [lo, hi] = std::minmax_element(numbers.cbegin(), numbers.cend());
        ptpLog(QStringLiteral("  IMG number range in catalogue: %1 … %2").arg(*lo).arg(*hi));
    }
    for (const QString& name : names) {
        const QString digits = nameDigits(name);
        if (digits.isEmpty())
            continue;
        QStringList same;
        for (const CameraFile& f : catalogue)
            if (nameDigits(f.name) == digits)
                same.append(f.name);
        if (!same.isEmpty())
            ptpLog(QStringLiteral("  %1: catalogue has same digits as → %2").arg(name, same.join(QStringLiteral(", "))));
        else
            ptpLog(QStringLiteral("  %1: no catalogue entry with digits %2").arg(name, digits));
    }
}

}  // namespace corvane::host
