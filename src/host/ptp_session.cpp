#include "host/ptp_session.h"

#include "host/ptp_log.h"

#include <limits>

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

QString displayName(const QString& name) { return name.isEmpty() ? QStringLiteral("?") : name; }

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

}  // namespace corvane::host
