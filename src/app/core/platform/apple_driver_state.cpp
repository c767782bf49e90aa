#include "core/platform/apple_driver_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvane {

AppleDriverProbe AppleDriverProbe::system() {
    AppleDriverProbe probe;
    probe.programDirs = {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/local/sbin"),
                         QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")};
    probe.programDirs << qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    probe.usbDevicesDir = QStringLiteral("/sys/bus/usb/devices");
    probe.socketPath = QStringLiteral("/var/run/usbmuxd");
    // libusbmuxd honours this variable; a UNIX socket given there replaces the default.
    const QString address = qEnvironmentVariable("USBMUXD_SOCKET_ADDRESS");
    if (address.startsWith(QLatin1String("UNIX:")))
        probe.socketPath = address.mid(5);
    return probe;
}

bool AppleDriverProbe::applePhonePresent() const {
    const QDir dir(usbDevicesDir);
    const QStringList devices = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& device : devices) {
        QFile vendor(dir.filePath(device) + QStringLiteral("/idVendor"));
        if (vendor.open(QIODevice::ReadOnly) && vendor.readAll().trimmed().toLower() == "05ac")
            return true;
    }
    return false;
}

AppleDriver AppleDriverProbe::state() const {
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
    if (applePhonePresent() && !QFileInfo::exists(socketPath))
        return AppleDriver::stopped;
    return AppleDriver::running;
}

}  // namespace corvane
