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

namespace corvane::host {

// The host's one camera-protocol session: finds the phone's camera, opens a
// session with it (retrying while the phone is locked), waits until its
// content catalogue is ready, and runs delete jobs one at a time, matching
// requested file names to catalogue files. Everything runs on the main
// thread; every timer goes through HostClock.
class PtpSession final : public QObject, public DeviceBrowserDelegate, public CameraDeviceDelegate {
    Q_OBJECT
public:
    using BrowserFactory = std::function<std::unique_ptr<DeviceBrowser>()>;
    using CameraCallback = std::function<void(bool)>;

    explicit PtpSession(BrowserFactory browserFactory, QObject* parent = nullptr);
    ~PtpSession() override;

    // The process's one session, over the default camera layer (the folder
    // camera when CORVANE_SIM_CAMERA_DIR is set, else libgphoto2). Created on
    // first use, never released.
    static PtpSession& shared();

    // Begins looking for cameras; later calls return at once.
    void start();
    // Answers true at once when a camera is bound; otherwise waits until one
    // is found (true), lost (false) or `within` has passed (whether one is
    // bound then).
    void whenCameraKnown(std::chrono::milliseconds within, CameraCallback callback);
    // Answers every pending waiter with value, in the order they were added.
    void flushCameraWaiters(bool value);
    // "hasCamera", "sessionOpen", "ready", "percent", "files".
    QVariantMap catalogStatus() const;
    // Queues a delete job for the names; `done` gets the deleted names and,
    // only when none were deleted, a reason code.
    void deleteNames(const QStringList& names, PtpJob::Done done);

    bool started() const { return started_; }
    bool hasCamera() const { return camera_ != nullptr; }
    CameraDevice* camera() const { return camera_; }
    bool catalogReady() const { return catalogReady_; }
    const QString& catalogSource() const { return catalogSource_; }
    int openAttempts() const { return openAttempts_; }
    int queuedJobs() const { return static_cast<int>(queue_.size()); }

    // Browser and camera events.
    void browserDidAddDevice(DeviceBrowser* browser, CameraDevice* device) override;
    void browserDidRemoveDevice(DeviceBrowser* browser, CameraDevice* device) override;
    void cameraDidOpenSession(CameraDevice* camera, const std::optional<QString>& error) override;
    void cameraDidCloseSession(CameraDevice* camera) override;
    void cameraDidBecomeReadyWithCompleteContentCatalog(CameraDevice* camera) override;
    void cameraWasRemoved(CameraDevice* camera) override;
    void cameraDidDeleteFiles(CameraDevice* camera, const std::optional<QString>& error) override;

private:
    using JobPtr = std::shared_ptr<PtpJob>;

    void markCatalogReady(const QString& source);
    void pollCatalog();
    void pollStep();
    void scheduleSessionRetry();
    void forgetCamera(const QString& reason);
    void pump();
    void watchJob(const JobPtr& job, std::chrono::milliseconds deadline);
    void finish(const JobPtr& job, const QStringList& deleted, const std::optional<QString>& error);
    void logSample(const QList<CameraFile>& catalogue, const QStringList& names);
    int mediaFileCount() const;
    static std::chrono::milliseconds now() { return HostClock::current().now(); }

    BrowserFactory browserFactory_;
    std::unique_ptr<DeviceBrowser> browser_;
    QPointer<CameraDevice> camera_;
    bool catalogReady_ = false;
    bool started_ = false;
    std::vector<CameraCallback> cameraWaiters_;
    std::deque<JobPtr> queue_;
    JobPtr active_;
    JobPtr outstanding_;
    int nextJobId_ = 0;
    int lastFileCount_ = -1;
    HostTimer sessionRetry_;
    int openAttempts_ = 0;
    std::chrono::milliseconds sessionOpenedAt_;
    int lastPercent_ = -1;
    int percentStuckPolls_ = 0;
    QString catalogSource_;
};

}  // namespace corvane::host
