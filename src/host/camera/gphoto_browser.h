#pragma once

#include "host/camera/device_browser.h"

#include <QHash>

#include <memory>

namespace corvane::host {

class CameraWorker;
class GphotoDetector;

// Finds iPhones through libgphoto2 by polling detection on the camera worker
// every few seconds: only USB ports of Apple devices count (mounted disks
// that look like cameras are ignored). A phone that appears is added as a
// camera, one that disappears is removed.
class GphotoBrowser final : public DeviceBrowser {
    Q_OBJECT
public:
    explicit GphotoBrowser(QObject* parent = nullptr);
    ~GphotoBrowser() override;

    void start() override;
    QList<CameraDevice*> devices() const override;

private:
    void poll();
    void apply(const QList<QPair<QString, QString>>& found);

    std::shared_ptr<CameraWorker> worker_;
    std::shared_ptr<GphotoDetector> detector_;
    QHash<QString, CameraDevice*> byPort_;
    QList<CameraDevice*> order_;
    bool started_ = false;
};

}  // namespace corvane::host
