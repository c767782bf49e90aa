#pragma once

#include <QList>
#include <QPair>
#include <QString>

typedef struct _CameraAbilitiesList CameraAbilitiesList;
typedef struct _GPContext GPContext;

namespace corvane::host {

// One camera found on a USB port: its driver model, its port
// ("usb:001,013", new at every plug) and its USB serial number (empty when
// it cannot be read).
struct DetectedCamera {
    QString model;
    QString port;
    QString serial;

    bool operator==(const DetectedCamera&) const = default;
};

// Lists the Apple cameras on USB ports. Loads the driver list once; used
// only on the camera worker thread.
class GphotoDetector {
public:
    GphotoDetector() = default;
    ~GphotoDetector();
    GphotoDetector(const GphotoDetector&) = delete;
    GphotoDetector& operator=(const GphotoDetector&) = delete;

    QList<DetectedCamera> detect();

    // The sysfs folder of the USB device on a "usb:BBB,DDD" port under
    // devicesRoot (/sys/bus/usb/devices); empty when there is none.
    static QString sysfsDeviceOf(const QString& port, const QString& devicesRoot);
    // The USB serial number of the device on a port, from sysfs.
    static QString usbSerialOf(const QString& port, const QString& devicesRoot);

private:
    CameraAbilitiesList* abilities_ = nullptr;
    GPContext* context_ = nullptr;
};

}  // namespace corvane::host
