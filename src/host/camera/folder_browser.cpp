#include "host/camera/folder_browser.h"

#include "host/camera/camera_worker.h"
#include "host/camera/folder_store.h"
#include "host/camera/worker_camera.h"
#include "host/host_clock.h"

namespace corvane::host {

FolderBrowser::FolderBrowser(QString root, QObject* parent)
    : DeviceBrowser(parent), root_(std::move(root)), worker_(std::make_shared<CameraWorker>()) {}

void FolderBrowser::start() {
    if (device_)
        return;
    device_ = new WorkerCamera(QStringLiteral("Simulated camera"), std::make_shared<FolderStore>(root_), worker_, this);
    // Reported from the event loop, as a real browser would.
    HostClock::current().callAfter(std::chrono::milliseconds(0), this, [this]() {
        if (delegate())
            delegate()->browserDidAddDevice(this, device_);
    });
}

QList<CameraDevice*> FolderBrowser::devices() const {
    return device_ ? QList<CameraDevice*>{device_} : QList<CameraDevice*>{};
}

}  // namespace corvane::host
