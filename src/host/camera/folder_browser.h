#pragma once

#include "host/camera/device_browser.h"

#include <memory>

namespace corvane::host {

class CameraWorker;

// Serves one folder as the only camera, found as soon as browsing starts.
class FolderBrowser final : public DeviceBrowser {
    Q_OBJECT
public:
    explicit FolderBrowser(QString root, QObject* parent = nullptr);

    void start() override;
    QList<CameraDevice*> devices() const override;

private:
    QString root_;
    std::shared_ptr<CameraWorker> worker_;
    CameraDevice* device_ = nullptr;
};

}  // namespace corvane::host
