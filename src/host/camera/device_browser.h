#pragma once

#include "host/camera/camera_device.h"

#include <QList>
#include <QObject>

namespace corvane::host {

class DeviceBrowser;

// Receives a browser's events, always on the main thread.
class DeviceBrowserDelegate {
public:
    virtual ~DeviceBrowserDelegate() = default;
    virtual void browserDidAddDevice(DeviceBrowser* browser, CameraDevice* device) = 0;
    virtual void browserDidRemoveDevice(DeviceBrowser* browser, CameraDevice* device) = 0;
};

// Finds devices and reports them coming and going. The browser owns its
// devices; a removed device is deleted later, after its removal has been
// reported.
class DeviceBrowser : public QObject {
    Q_OBJECT
public:
    // Device type bits: cameras, on a local connection.
    static constexpr quint32 kCameraType = 1;
    static constexpr quint32 kLocalLocation = 256;

    using QObject::QObject;

    void setDelegate(DeviceBrowserDelegate* delegate) { delegate_ = delegate; }
    DeviceBrowserDelegate* delegate() const { return delegate_; }

    // Which kinds of device to report (type and location bits).
    virtual void setBrowsedDeviceTypeMask(quint32 mask) { mask_ = mask; }
    quint32 browsedDeviceTypeMask() const { return mask_; }

    virtual void start() = 0;
    virtual QList<CameraDevice*> devices() const = 0;

private:
    DeviceBrowserDelegate* delegate_ = nullptr;
    quint32 mask_ = 0;
};

}  // namespace corvane::host
