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
//   running  otherwise, and always when the tools reach the daemon over TCP
//            (USBMUXD_SOCKET_ADDRESS "host:port"): it may run on another
//            machine, so neither the local program nor a socket file tells.
// The folders and paths are injectable for tests.
struct AppleDriverProbe {
    QStringList programDirs;  // where a usbmuxd program may lie
    QString usbDevicesDir;    // sysfs USB devices, each with an "idVendor" file
    QString socketPath;       // usbmuxd's socket
    QString tcpAddress;       // "host:port" when the daemon is reached over TCP

    // The probe for an address as libusbmuxd reads USBMUXD_SOCKET_ADDRESS:
    // "UNIX:<path>" names the socket, any other non-empty value is TCP.
    void applySocketAddress(const QString& address);

    static AppleDriverProbe system();
    AppleDriver state() const;
    bool applePhonePresent() const;
};

}  // namespace corvane
