#pragma once

#include "models/apple_driver.h"

#include <QString>
#include <QStringList>

namespace corvane {

// The state of usbmuxd, the daemon through which every phone tool reaches
// the phone. Debian starts it through udev only while an Apple device is
// plugged in, so a stopped daemon without a phone is normal:
//   missing  no usbmuxd program in the program folders;
//   stopped  an Apple USB device (vendor 05ac) is present but the socket is absent;
//   running  otherwise.
// The folders and paths are injectable for tests.
struct AppleDriverProbe {
    QStringList programDirs;  // where a usbmuxd program may lie
    QString usbDevicesDir;    // sysfs USB devices, each with an "idVendor" file
    QString socketPath;       // usbmuxd's socket

    static AppleDriverProbe system();
    AppleDriver state() const;
    bool applePhonePresent() const;
};

}  // namespace corvane
