/*
 * Follows each phone's camera from discovery to a usable catalogue and answers those who wait for
 * it. A device the browser reports is bound, asked to open a session, polled until its catalogue
 * is ready, and forgotten when it goes away; delegate calls and clock timers drive these steps. A
 * refused session, a ready catalogue and a lost camera each end in pump(), so that the delete jobs
 * can react. Callbacks may call back into the session, so lists are detached before callbacks run
 * and devices are looked up again afterwards.
 */
#include "host/ptp_session.h"

#include "host/ptp_log.h"

#include <algorithm>

namespace corvane::host {

using namespace std::chrono_literals;

namespace {

constexpr auto kStartCheck = 10s;
constexpr auto kPollInterval = 3s;
constexpr auto kRetryShort = 5s;
constexpr auto kRetryLong = 20s;
constexpr int kShortRetries = 12;
// Polls come 3 s apart, so 15 unchanged ones span about 45 s. If the last change was seen 30 s
// after opening, the catalogue counts as stalled at about 75 s; if nothing changed since the first
// poll, the 60 s minimum decides.
constexpr int kStalledPolls = 15;
constexpr auto kStalledMinOpen = 60s;

QString displayName(const QString& name) { return name.isEmpty() ? QStringLiteral("?") : name; }

}  // namespace

PtpSession::PtpSession(BrowserFactory browserFactory, QObject* parent)
    : QObject(parent), browserFactory_(std::move(browserFactory)) {}

// The session does not own the cameras, and its browser is destroyed only after this body. Without
// a delegate, neither can call into a session that is being torn down.
PtpSession::~PtpSession() {
    for (const auto& bound : cameras_)
        if (bound->camera)
            bound->camera->setDelegate(nullptr);
    if (browser_)
        browser_->setDelegate(nullptr);
}

QString PtpSession::normalizeSerial(const QString& udidOrSerial) {
    QString out = udidOrSerial.trimmed().toUpper();
    out.remove(QLatin1Char('-'));
    return out;
}

void PtpSession::start() {
    if (started_)
        return;
    // Set before the browser is created, so that a further call cannot create a second one.
    started_ = true;
    auto browser = browserFactory_();
    // The delegate and the mask are in place before the browser starts, so the first device it
    // reports already reaches this session.
    browser->setDelegate(this);
    browser->setBrowsedDeviceTypeMask(DeviceBrowser::kCameraType | DeviceBrowser::kLocalLocation);
    ptpLog(QStringLiteral("browse mask set directly"));
    browser_ = std::move(browser);
    browser_->start();
    ptpLog(QStringLiteral("browsing for cameras"));
    // A single look that just writes to the log; no state changes here. That the phone is locked
    // is inferred from a camera without an open session.
    HostClock::current().callAfter(kStartCheck, this, [this]() {
        if (cameras_.empty()) {
            const qsizetype seen = browser_ ? browser_->devices().size() : 0;
            ptpLog(QStringLiteral("still no camera after 10s (browser sees %1 device(s))").arg(seen));
            return;
        }
        for (const auto& bound : cameras_)
            if (bound->camera && !bound->camera->hasOpenSession())
                ptpLog(QStringLiteral("camera found but the phone is locked — waiting for it"));
    });
}

// The null test matters because a destroyed camera leaves a null pointer in its entry, which would
// otherwise equal a null argument.
PtpSession::Bound* PtpSession::find(const CameraDevice* camera) const {
    for (const auto& bound : cameras_)
        if (camera && bound->camera == camera)
            return bound.get();
    return nullptr;
}

// A camera may be bound with an empty serial, so an empty key is turned away and cannot select it.
PtpSession::Bound* PtpSession::findSerial(const QString& serial) const {
    if (serial.isEmpty())
        return nullptr;
    for (const auto& bound : cameras_)
        if (bound->serial == serial && bound->camera)
            return bound.get();
    return nullptr;
}

// Only a truly empty udid means the first camera. One that names an unbound phone, or is empty
// after normalising, such as "-", gives null.
const PtpSession::Bound* PtpSession::pick(const QString& udid) const {
    if (udid.isEmpty())
        return cameras_.empty() ? nullptr : cameras_.front().get();
    return findSerial(normalizeSerial(udid));
}

CameraDevice* PtpSession::camera(const QString& udid) const {
    const Bound* bound = pick(udid);
    return bound ? bound->camera.data() : nullptr;
}

bool PtpSession::catalogReady(const QString& udid) const {
    const Bound* bound = pick(udid);
    return bound && bound->catalogReady;
}

QString PtpSession::catalogSource(const QString& udid) const {
    const Bound* bound = pick(udid);
    return bound ? bound->catalogSource : QString();
}

int PtpSession::openAttempts(const QString& udid) const {
    const Bound* bound = pick(udid);
    return bound ? bound->openAttempts : 0;
}

// --- Camera waiters ------------------------------------------------------------

void PtpSession::whenCameraKnown(const QString& udid, std::chrono::milliseconds within, CameraCallback callback) {
    if (hasCamera(udid)) {
        callback(true);
        return;
    }
    cameraWaiters_.push_back(Waiter{normalizeSerial(udid), std::move(callback)});
    HostClock::current().callAfter(within, this, [this]() { flushWaiters(); });
}

// Splits the waiters and puts the kept ones back before the first callback runs, because a
// callback may register a new waiter and so change the list.
void PtpSession::answerWaiters(const QString& serial, bool value) {
    std::vector<Waiter> answered;
    std::vector<Waiter> kept;
    for (Waiter& waiter : cameraWaiters_)
        (waiter.serial.isEmpty() || waiter.serial == serial ? answered : kept).push_back(std::move(waiter));
    cameraWaiters_.swap(kept);
    for (const Waiter& waiter : answered)
        waiter.callback(value);
}

void PtpSession::flushWaiters() {
    std::vector<Waiter> waiters;
    waiters.swap(cameraWaiters_);
    for (const Waiter& waiter : waiters)
        waiter.callback(waiter.serial.isEmpty() ? !cameras_.empty() : findSerial(waiter.serial) != nullptr);
}

// Zero stands both for no camera and for a camera that has no file list to give.
int PtpSession::mediaFileCount(const CameraDevice* camera) {
    if (!camera)
        return 0;
    const auto files = camera->mediaFiles();
    return files ? static_cast<int>(files->size()) : 0;
}

QVariantMap PtpSession::catalogStatus(const QString& udid) const {
    const Bound* bound = pick(udid);
    const CameraDevice* cam = bound ? bound->camera.data() : nullptr;
    const bool ready = bound && bound->catalogReady;
    // Readiness overrides the camera's own figure: a catalogue accepted as stalled at 97% is
    // reported as 100.
    int percent = 0;
    if (ready)
        percent = 100;
    else if (cam)
        percent = cam->contentCatalogPercentCompleted();
    return {
        {QStringLiteral("hasCamera"), cam != nullptr},
        {QStringLiteral("sessionOpen"), cam && cam->hasOpenSession()},
        {QStringLiteral("ready"), ready},
        {QStringLiteral("percent"), percent},
        {QStringLiteral("files"), mediaFileCount(cam)},
    };
}

// --- Finding and losing cameras ------------------------------------------------

void PtpSession::browserDidAddDevice(DeviceBrowser*, CameraDevice* device) {
    // A device that is already bound is ignored, so a repeated report neither binds it twice nor
    // disturbs its session state.
    if (!device || !device->isCamera() || find(device))
        return;
    const QString serial = normalizeSerial(device->serial());
    // The same phone on a new port: the old port is gone.
    if (Bound* old = findSerial(serial))
        forgetCamera(old->camera, QStringLiteral("device_disconnected"));
    auto bound = std::make_unique<Bound>();
    bound->camera = device;
    bound->serial = serial;
    // Added before the waiters are answered, so that hasCamera() is already true inside their
    // callbacks.
    cameras_.push_back(std::move(bound));
    device->setDelegate(this);
    ptpLog(QStringLiteral("camera found: %1 (serial %2)").arg(displayName(device->name()), displayName(serial)));
    answerWaiters(serial, true);
    // The waiters' callbacks may have dropped the device; ask only if it stays.
    if (find(device))
        device->requestOpenSession();
}

void PtpSession::browserDidRemoveDevice(DeviceBrowser*, CameraDevice* device) {
    forgetCamera(device, QStringLiteral("device_disconnected"));
}

void PtpSession::cameraWasRemoved(CameraDevice* device) { forgetCamera(device, QStringLiteral("device_disconnected")); }

// Both the browser and the camera can report the same loss; the second report finds no entry and
// returns. The entry leaves cameras_ before callbacks run, so they no longer see the camera, while
// the local pointer keeps its serial for the steps below.
void PtpSession::forgetCamera(CameraDevice* device, const QString& reason) {
    const auto it = std::find_if(cameras_.begin(), cameras_.end(),
                                 [device](const auto& bound) { return device && bound->camera == device; });
    if (it == cameras_.end())
        return;
    std::unique_ptr<Bound> bound = std::move(*it);
    cameras_.erase(it);
    bound->sessionRetry.cancel();
    device->setDelegate(nullptr);
    ptpLog(QStringLiteral("camera lost: serial %1").arg(displayName(bound->serial)));
    answerWaiters(bound->serial, false);
    // With the delegate removed, the completion of a request still awaited cannot arrive, so the
    // outstanding slot is cleared before the job is finished.
    if (active_ && active_->serial == bound->serial) {
        if (outstanding_ == active_)
            outstanding_.reset();
        finishAll(active_, reason);
    }
    // The lost jobs are taken out of the queue before the first is finished, since a finished
    // job's callback may queue another. Jobs for other phones keep their order.
    std::deque<JobPtr> kept;
    std::vector<JobPtr> lost;
    for (const JobPtr& job : queue_) {
        if (job->serial == bound->serial)
            lost.push_back(job);
        else
            kept.push_back(job);
    }
    queue_.swap(kept);
    for (const JobPtr& job : lost)
        finishAll(job, reason);
    pump();
}

// --- The session ---------------------------------------------------------------

void PtpSession::cameraDidOpenSession(CameraDevice* device, const std::optional<QString>& error) {
    Bound* bound = find(device);
    if (!bound)
        return;
    if (error) {
        ptpLog(QStringLiteral("session refused: ") + *error);
        scheduleSessionRetry(*bound);
        // Jobs waiting for a phone that another program holds are answered now.
        pump();
        return;
    }
    bound->sessionRetry.cancel();
    bound->openAttempts = 0;
    ptpLog(QStringLiteral("session open, building the catalogue"));
    // A file count is not negative, so -1 makes the first poll count as a change and the stuck
    // counter starts from 0.
    bound->lastFileCount = -1;
    bound->lastPercent = -1;
    bound->percentStuckPolls = 0;
    bound->sessionOpenedAt = now();
    pollCatalog(device);
}

void PtpSession::cameraDidCloseSession(CameraDevice*) {}

// Cancelling first leaves one pending retry per camera. A retry that is refused comes back through
// cameraDidOpenSession, which schedules the next one until a session opens or the camera is
// forgotten.
void PtpSession::scheduleSessionRetry(Bound& bound) {
    bound.sessionRetry.cancel();
    ++bound.openAttempts;
    // The counter was raised just above, so attempts 1 to 12 wait 5 s each, a minute in all, and
    // from the 13th on the wait is 20 s.
    const auto delay = bound.openAttempts <= kShortRetries ? kRetryShort : kRetryLong;
    QPointer<CameraDevice> camera = bound.camera;
    bound.sessionRetry = HostClock::current().callAfter(delay, this, [this, camera]() {
        // By the time the timer fires, the device may have been destroyed, forgotten or opened,
        // and in each case there is nothing to ask for.
        if (camera && find(camera) && !camera->hasOpenSession())
            camera->requestOpenSession();
    });
}

// --- The catalogue -------------------------------------------------------------

void PtpSession::pollCatalog(CameraDevice* camera) {
    QPointer<CameraDevice> weak(camera);
    HostClock::current().callAfter(kPollInterval, this, [this, weak]() {
        if (Bound* bound = find(weak))
            pollStep(*bound);
    });
}

void PtpSession::pollStep(Bound& bound) {
    CameraDevice* camera = bound.camera;
    if (bound.catalogReady || !camera)
        return;
    // A closed session pauses the check without ending it, and the stuck counter keeps its value
    // meanwhile.
    if (!camera->hasOpenSession()) {
        pollCatalog(camera);
        return;
    }
    const int percent = camera->contentCatalogPercentCompleted();
    const int files = mediaFileCount(camera);
    if (percent >= 100) {
        markCatalogReady(bound, QStringLiteral("100%"));
        return;
    }
    if (percent == bound.lastPercent && files == bound.lastFileCount)
        ++bound.percentStuckPolls;
    else
        bound.percentStuckPolls = 0;
    bound.lastPercent = percent;
    bound.lastFileCount = files;
    const auto open = now() - bound.sessionOpenedAt;
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(open).count();
    // With polls 3 s apart, this lets about one in five through: 15, 30 and 45 s are logged, 18 s
    // is not.
    if (seconds % 15 <= 2)
        ptpLog(QStringLiteral("catalogue %1% (%2 files) after %3s").arg(percent).arg(files).arg(seconds));
    // At least one file is required, so an empty catalogue is not taken as stalled however long it
    // stays unchanged.
    if (bound.percentStuckPolls >= kStalledPolls && files >= 1 && open >= kStalledMinOpen) {
        markCatalogReady(bound, QStringLiteral("stalled"));
        return;
    }
    pollCatalog(camera);
}

void PtpSession::cameraDidBecomeReadyWithCompleteContentCatalog(CameraDevice* device) {
    if (Bound* bound = find(device))
        markCatalogReady(*bound, QStringLiteral("callback"));
}

// The percentage, a stall and the camera's own callback can all lead here. The first to arrive
// fixes the source and starts the waiting jobs; later ones change nothing.
void PtpSession::markCatalogReady(Bound& bound, const QString& source) {
    if (bound.catalogReady)
        return;
    bound.catalogReady = true;
    bound.catalogSource = source;
    ptpLog(QStringLiteral("catalogue ready (%1), %2 file(s)").arg(source).arg(mediaFileCount(bound.camera)));
    pump();
}

}  // namespace corvane::host
