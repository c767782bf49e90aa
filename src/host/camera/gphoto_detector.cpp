/*
 * Finds Apple cameras by asking libgphoto2 for the devices on all ports and narrowing the answer
 * to USB ports of Apple devices. Where the driver does not name the vendor, it is read from the
 * device's sysfs folder, and the serial number comes from there as well. The port string links the
 * two sources: its bus and device numbers select the folder. The context and the driver list are
 * created by the first detect() call and kept for later ones.
 */
#include "host/camera/gphoto_detector.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gphoto2/gphoto2.h>

namespace corvane::host {

namespace {

constexpr int kAppleVendorId = 0x05ac;

// A file that cannot be opened reads as empty, which later fails number parsing and so counts as
// unknown. Trimming removes the newline that ends sysfs values.
QByteArray readSysfs(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

const QString kUsbDevices = QStringLiteral("/sys/bus/usb/devices");

// The USB vendor id of the device on a port, from sysfs; -1 when it cannot
// be told. Needed for phones that the driver matched only by their
// interface class ("USB PTP Class Camera"), whose vendor the driver's table
// does not name.
int usbVendorOfPort(const QString& port) {
    const QString dir = GphotoDetector::sysfsDeviceOf(port, kUsbDevices);
    if (dir.isEmpty())
        return -1;
    bool ok = false;
    // sysfs writes the id as bare hexadecimal digits: "05ac" parsed with base 16 equals
    // kAppleVendorId.
    const int vendor = readSysfs(dir + QStringLiteral("/idVendor")).toInt(&ok, 16);
    return ok ? vendor : -1;
}

}  // namespace

QString GphotoDetector::sysfsDeviceOf(const QString& port, const QString& devicesRoot) {
    static const QRegularExpression pattern(QStringLiteral("^usb:(\\d+),(\\d+)$"));
    const auto match = pattern.match(port);
    if (!match.hasMatch())
        return QString();
    // The numbers are compared as integers because the port pads them with zeros: "usb:001,013"
    // gives bus 1 and device 13, which match the sysfs texts "1" and "13".
    const int bus = match.captured(1).toInt();
    const int device = match.captured(2).toInt();
    const QDir devices(devicesRoot);
    const QStringList entries = devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        // Interfaces ("1-2:1.0") carry no device numbers of their own.
        if (entry.contains(QLatin1Char(':')))
            continue;
        const QString dir = devices.filePath(entry);
        bool busOk = false;
        bool deviceOk = false;
        // The ok flags are needed because a missing or malformed file also converts to 0, which
        // must not count as a match.
        if (readSysfs(dir + QStringLiteral("/busnum")).toInt(&busOk) == bus &&
            readSysfs(dir + QStringLiteral("/devnum")).toInt(&deviceOk) == device && busOk && deviceOk)
            return dir;
    }
    return QString();
}

QString GphotoDetector::usbSerialOf(const QString& port, const QString& devicesRoot) {
    const QString dir = sysfsDeviceOf(port, devicesRoot);
    if (dir.isEmpty())
        return QString();
    // A serial number is printable ASCII; anything else is not one.
    const QByteArray serial = readSysfs(dir + QStringLiteral("/serial"));
    // A space (0x20) is refused too. Bytes from 0x80 up fail one of the two tests whether char is
    // signed or not. One bad character discards the whole serial, and a longer one is cut to 128
    // characters.
    for (const char c : serial)
        if (c < 0x21 || c > 0x7e)
            return QString();
    return QString::fromLatin1(serial.left(128));
}

GphotoDetector::~GphotoDetector() {
    if (abilities_)
        gp_abilities_list_free(abilities_);
    if (context_)
        gp_context_unref(context_);
}

QList<DetectedCamera> GphotoDetector::detect() {
    QList<DetectedCamera> found;
    if (!context_)
        context_ = gp_context_new();
    if (!abilities_) {
        if (gp_abilities_list_new(&abilities_) < 0)
            return found;
        // A half-made list is freed and the pointer reset, so the next detect() tries to load it
        // again instead of using an empty list.
        if (gp_abilities_list_load(abilities_, context_) < 0) {
            gp_abilities_list_free(abilities_);
            abilities_ = nullptr;
            return found;
        }
    }
    GPPortInfoList* ports = nullptr;
    CameraList* list = nullptr;
    if (gp_port_info_list_new(&ports) < 0)
        return found;
    // The chain stops at the first failure, so list may still be null afterwards; that is why its
    // release below is guarded while ports is freed unconditionally.
    if (gp_port_info_list_load(ports) >= 0 && gp_list_new(&list) >= 0 &&
        gp_abilities_list_detect(abilities_, ports, list, context_) >= 0) {
        const int count = gp_list_count(list);
        for (int i = 0; i < count; ++i) {
            const char* model = nullptr;
            const char* port = nullptr;
            if (gp_list_get_name(list, i, &model) < 0 || gp_list_get_value(list, i, &port) < 0 || !model || !port)
                continue;
            const QString portPath = QString::fromUtf8(port);
            if (!portPath.startsWith(QLatin1String("usb:")))
                continue;
            const QString modelName = QString::fromUtf8(model);
            // Three signs are tried in turn: the model name, the vendor in the driver's table, and
            // the vendor in sysfs. The last one reads files, so it is asked only when the others
            // did not settle it.
            bool apple = modelName.startsWith(QLatin1String("Apple"));
            const int index = gp_abilities_list_lookup_model(abilities_, model);
            CameraAbilities abilities;
            if (index >= 0 && gp_abilities_list_get_abilities(abilities_, index, &abilities) >= 0)
                apple = apple || abilities.usb_vendor == kAppleVendorId;
            if (!apple)
                apple = usbVendorOfPort(portPath) == kAppleVendorId;
            if (apple)
                found.append(DetectedCamera{modelName, portPath, usbSerialOf(portPath, kUsbDevices)});
        }
    }
    if (list)
        gp_list_free(list);
    gp_port_info_list_free(ports);
    return found;
}

}  // namespace corvane::host
