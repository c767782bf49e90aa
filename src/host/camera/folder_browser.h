#pragma once

#include "host/camera/device_browser.h"

#include <memory>

namespace corvane::host {

class CameraWorker;

// One folder on disk served as a camera, with the USB serial it reports.
struct FolderCamera {
    QString serial;
    QString root;
};

// Serves folders as cameras, found as soon as browsing starts.
class FolderBrowser final : public DeviceBrowser {
    Q_OBJECT
public:
    explicit FolderBrowser(QList<FolderCamera> folders, QObject* parent = nullptr);

    void start() override;
    QList<CameraDevice*> devices() const override;

    // "DIR" (a camera without serial) or "SERIAL=DIR", several separated by
    // ";". Entries without a folder are dropped.
    static QList<FolderCamera> parse(const QString& text);

private:
    QList<FolderCamera> folders_;
    std::shared_ptr<CameraWorker> worker_;
    QList<CameraDevice*> devices_;
    bool started_ = false;
};

}  // namespace corvane::host
