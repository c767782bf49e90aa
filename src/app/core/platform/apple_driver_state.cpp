/*
 * Judges the daemon from files and the environment alone, without connecting to it. system() fills
 * a probe with the usual paths and then applies the socket variable; state() reads those fields,
 * trying the TCP address first, then the program, then phone and socket.
 */
#include "core/platform/apple_driver_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvane {

AppleDriverProbe AppleDriverProbe::system() {
    AppleDriverProbe probe;
    probe.programDirs = {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/local/sbin"),
                         QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")};
    // Folders listed twice do no harm: the search in state() stops at the first hit.
    probe.programDirs << qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    probe.usbDevicesDir = QStringLiteral("/sys/bus/usb/devices");
    probe.socketPath = QStringLiteral("/var/run/usbmuxd");
    // libusbmuxd (and so every tool started from here) honours this variable.
    probe.applySocketAddress(qEnvironmentVariable("USBMUXD_SOCKET_ADDRESS"));
    return probe;
}

void AppleDriverProbe::applySocketAddress(const QString& address) {
    if (address.isEmpty())
        return;
    // "UNIX:/tmp/mux" sets socketPath to "/tmp/mux", replacing the default; an empty value keeps
    // it.
    if (address.startsWith(QLatin1String("UNIX:")))
        socketPath = address.mid(5);
    else
        tcpAddress = address;
}

bool AppleDriverProbe::applePhonePresent() const {
    const QDir dir(usbDevicesDir);
    const QStringList devices = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& device : devices) {
        QFile vendor(dir.filePath(device) + QStringLiteral("/idVendor"));
        // Entries without a readable idVendor are passed over, and trimming drops the line feed
        // that sysfs puts after the value.
        if (vendor.open(QIODevice::ReadOnly) && vendor.readAll().trimmed().toLower() == "05ac")
            return true;
    }
    return false;
}

AppleDriver AppleDriverProbe::state() const {
    if (!tcpAddress.isEmpty())
        return AppleDriver::running;
    bool installed = false;
    for (const QString& dir : programDirs) {
        const QFileInfo program(QDir(dir).filePath(QStringLiteral("usbmuxd")));
        if (program.exists() && !program.isDir()) {
            installed = true;
            break;
        }
    }
    if (!installed)
        return AppleDriver::missing;
    // The socket matters only with a phone plugged in; otherwise an installed program is enough
    // for running.
    if (applePhonePresent() && !QFileInfo::exists(socketPath))
        return AppleDriver::stopped;
    return AppleDriver::running;
}

}  // namespace corvane
