#pragma once

#include "host/camera/device_browser.h"
#include "host/camera/gphoto_detector.h"

#include <QHash>

#include <functional>
#include <memory>

namespace corvane::host {

class CameraWorker;

// Finds iPhones through libgphoto2 by polling detection on the camera worker
// every few seconds: only USB ports of Apple devices count (mounted disks
// that look like cameras are ignored). Each poll first removes the cameras
// whose port went, then adds the new ones, so a phone re-plugged between two
// polls (a new port, the same serial) is bound again at once.
class GphotoBrowser final : public DeviceBrowser {
    Q_OBJECT
public:
    // Makes the camera for a detected port; the browser owns it.
    using CameraFactory = std::function<CameraDevice*(const DetectedCamera&, QObject* parent)>;

    explicit GphotoBrowser(QObject* parent = nullptr);
    // With another camera factory (tests).
    GphotoBrowser(CameraFactory factory, QObject* parent = nullptr);
    ~GphotoBrowser() override;

    void start() override;
    QList<CameraDevice*> devices() const override;

    // Applies one detection: what it does not list is removed, then what is
    // new is added.
    void applyDetected(const QList<DetectedCamera>& found);

private:
    void poll();

    CameraFactory factory_;
    std::shared_ptr<CameraWorker> worker_;
    std::shared_ptr<GphotoDetector> detector_;
    QHash<QString, CameraDevice*> byPort_;
    QList<CameraDevice*> order_;
    bool started_ = false;
};

}  // namespace corvane::host
