/*
 * Keeps a list of cameras in step with what repeated USB detection finds. Detection runs on the
 * worker thread and its result is applied on the main thread, where the device containers are
 * changed and the delegate is called. The USB port is a camera's identity here: byPort_ finds
 * cameras by it, and order_ keeps the order in which they were added. start() begins the cycle,
 * and each applied result arms the next poll.
 */
#include "host/camera/gphoto_browser.h"

#include "host/camera/camera_worker.h"
#include "host/camera/gphoto_store.h"
#include "host/camera/worker_camera.h"
#include "host/host_clock.h"

#include <QPointer>
#include <QSet>

namespace corvane::host {

namespace {
// The wait counts from the moment a result has been applied, so a detection that takes two seconds
// puts five seconds between the starts of two polls.
constexpr auto kPollInterval = std::chrono::seconds(3);
}

GphotoBrowser::GphotoBrowser(QObject* parent) : GphotoBrowser(CameraFactory(), parent) {}

GphotoBrowser::GphotoBrowser(CameraFactory factory, QObject* parent)
    : DeviceBrowser(parent),
      factory_(std::move(factory)),
      worker_(std::make_shared<CameraWorker>()),
      detector_(std::make_shared<GphotoDetector>()) {
    if (!factory_) {
        // The factory captures the worker itself instead of this browser, so each camera shares
        // ownership of the thread it works on.
        factory_ = [worker = worker_](const DetectedCamera& found, QObject* owner) -> CameraDevice* {
            return new WorkerCamera(found.model, found.serial, std::make_shared<GphotoStore>(found.model, found.port),
                                    worker, owner);
        };
    }
}

GphotoBrowser::~GphotoBrowser() {
    // The detector is released on the worker thread, which owns libgphoto2.
    worker_->post([detector = std::move(detector_)]() mutable { detector.reset(); });
}

void GphotoBrowser::start() {
    if (started_)
        return;
    started_ = true;
    poll();
}

QList<CameraDevice*> GphotoBrowser::devices() const { return order_; }

void GphotoBrowser::poll() {
    // The browser may be destroyed while a detection is running. The task therefore holds the
    // detector by shared pointer, and self is tested only back on the main thread, before it is
    // used.
    QPointer<GphotoBrowser> self(this);
    worker_->post([self, detector = detector_]() {
        const auto found = detector->detect();
        CameraWorker::toMain([self, found]() {
            if (!self)
                return;
            self->applyDetected(found);
            // The next poll is armed only after this one answered, so
            // detections never pile up behind a slow camera call.
            HostClock::current().callAfter(kPollInterval, self, [self]() {
                if (self)
                    self->poll();
            });
        });
    });
}

void GphotoBrowser::applyDetected(const QList<DetectedCamera>& found) {
    QSet<QString> present;
    for (const DetectedCamera& camera : found)
        present.insert(camera.port);
    // keys() returns a copy, so entries can be taken out of byPort_ during the loop.
    const QStringList known = byPort_.keys();
    for (const QString& port : known) {
        if (present.contains(port))
            continue;
        // The camera leaves both containers before the delegate is told, and is deleted later so
        // that the pointer passed to the delegate stays valid during the call.
        CameraDevice* camera = byPort_.take(port);
        order_.removeAll(camera);
        if (delegate())
            delegate()->browserDidRemoveDevice(this, camera);
        camera->deleteLater();
    }
    for (const DetectedCamera& detected : found) {
        // A port already known keeps its camera object and is not reported again; this also covers
        // a port listed twice in one detection.
        if (byPort_.contains(detected.port))
            continue;
        CameraDevice* camera = factory_(detected, this);
        byPort_.insert(detected.port, camera);
        order_.append(camera);
        if (delegate())
            delegate()->browserDidAddDevice(this, camera);
    }
}

}  // namespace corvane::host
