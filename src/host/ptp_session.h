#pragma once

#include "host/camera/camera_device.h"
#include "host/camera/device_browser.h"
#include "host/host_clock.h"
#include "host/ptp_job.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace corvane::host {

// The host's camera-protocol session: finds the phones' cameras, each known
// by its USB serial number (an iPhone's is its UDID without the dash), opens
// a session with each (retrying while a phone is locked), waits until its
// content catalogue is ready, and runs delete jobs one at a time, each on the
// camera of the phone it names and never on another, matching requested file
// names to that camera's catalogue files. Everything runs on the main
// thread; every timer goes through HostClock.
class PtpSession final : public QObject, public DeviceBrowserDelegate, public CameraDeviceDelegate {
    Q_OBJECT
public:
    using BrowserFactory = std::function<std::unique_ptr<DeviceBrowser>()>;
    using CameraCallback = std::function<void(bool)>;

    explicit PtpSession(BrowserFactory browserFactory, QObject* parent = nullptr);
    ~PtpSession() override;

    // The process's one session, over the default camera layer (folder
    // cameras when CORVANE_SIM_CAMERA_DIR is set, else libgphoto2). Created
    // on first use, never released.
    static PtpSession& shared();

    // The form in which serials and UDIDs are compared: upper case, without
    // dashes or surrounding blanks.
    static QString normalizeSerial(const QString& udidOrSerial);

    // Begins looking for cameras; later calls return at once.
    void start();
    // Answers true at once when the phone's camera (any camera for an empty
    // udid) is bound; otherwise waits until it is found (true) or lost
    // (false), or until `within` has passed (whether it is bound then).
    void whenCameraKnown(const QString& udid, std::chrono::milliseconds within, CameraCallback callback);
    // "hasCamera", "sessionOpen", "ready", "percent", "files" of the phone's
    // camera (the first camera for an empty udid).
    QVariantMap catalogStatus(const QString& udid = QString()) const;
    // Queues a delete job for files of the phone with this UDID.
    void deleteFiles(const QString& udid, const QList<PtpRequest>& files, PtpJob::Done done);

    bool started() const { return started_; }
    // State of the phone's camera, or of the first camera for an empty udid.
    bool hasCamera(const QString& udid = QString()) const { return camera(udid) != nullptr; }
    CameraDevice* camera(const QString& udid = QString()) const;
    bool catalogReady(const QString& udid = QString()) const;
    QString catalogSource(const QString& udid = QString()) const;
    int openAttempts(const QString& udid = QString()) const;
    int cameraCount() const { return static_cast<int>(cameras_.size()); }
    int queuedJobs() const { return static_cast<int>(queue_.size()); }

    // Browser and camera events.
    void browserDidAddDevice(DeviceBrowser* browser, CameraDevice* device) override;
    void browserDidRemoveDevice(DeviceBrowser* browser, CameraDevice* device) override;
    void cameraDidOpenSession(CameraDevice* camera, const std::optional<QString>& error) override;
    void cameraDidCloseSession(CameraDevice* camera) override;
    void cameraDidBecomeReadyWithCompleteContentCatalog(CameraDevice* camera) override;
    void cameraWasRemoved(CameraDevice* camera) override;
    void cameraDidDeleteFiles(CameraDevice* camera, const DeleteReply& reply) override;
    void cameraDidRefreshCatalog(CameraDevice* camera, quint64 seq) override;

private:
    using JobPtr = std::shared_ptr<PtpJob>;

    // One bound camera and its session state.
    struct Bound {
        QPointer<CameraDevice> camera;
        QString serial;
        bool catalogReady = false;
        QString catalogSource;
        HostTimer sessionRetry;
        int openAttempts = 0;
        std::chrono::milliseconds sessionOpenedAt{0};
        int lastFileCount = -1;
        int lastPercent = -1;
        int percentStuckPolls = 0;
        // A request sent to the camera (delete or refresh) whose completion
        // has not arrived; 0 when none. Nothing else is sent meanwhile.
        quint64 busySeq = 0;
    };

    struct Waiter {
        QString serial;
        CameraCallback callback;
    };

    Bound* find(const CameraDevice* camera) const;
    Bound* findSerial(const QString& serial) const;
    const Bound* pick(const QString& udid) const;
    void answerWaiters(const QString& serial, bool value);
    void flushWaiters();
    void markCatalogReady(Bound& bound, const QString& source);
    void pollCatalog(CameraDevice* camera);
    void pollStep(Bound& bound);
    void scheduleSessionRetry(Bound& bound);
    void forgetCamera(CameraDevice* camera, const QString& reason);
    void pump();
    void runJob(const JobPtr& job, Bound& bound);
    void sendAndWatch(const JobPtr& job, Bound& bound, std::chrono::milliseconds timeout, const QString& what);
    void watchJob(const JobPtr& job, std::chrono::milliseconds deadline);
    void finish(const JobPtr& job, PtpJobResult result);
    void finishAll(const JobPtr& job, const QString& reason);
    void logSample(const QList<CameraFile>& catalogue, const QStringList& names);
    static int mediaFileCount(const CameraDevice* camera);
    static std::chrono::milliseconds now() { return HostClock::current().now(); }

    BrowserFactory browserFactory_;
    std::unique_ptr<DeviceBrowser> browser_;
    std::vector<std::unique_ptr<Bound>> cameras_;
    bool started_ = false;
    std::vector<Waiter> cameraWaiters_;
    std::deque<JobPtr> queue_;
    JobPtr active_;
    JobPtr outstanding_;
    int nextJobId_ = 0;
    quint64 nextSeq_ = 0;
};

}  // namespace corvane::host
