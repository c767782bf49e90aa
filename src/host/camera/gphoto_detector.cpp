#include "host/camera/gphoto_detector.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gphoto2/gphoto2.h>

namespace corvane::host {

namespace {

constexpr int kAppleVendorId = 0x05ac;

QByteArray readSysfs(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

// The USB vendor id of the device on a "usb:BBB,DDD" port, from sysfs; -1
// when it cannot be told. Needed for phones that the driver matched only by
// their interface class ("USB PTP Class Camera"), whose vendor the driver's
// table does not name.
int usbVendorOfPort(const QString& port) {
    static const QRegularExpression pattern(QStringLiteral("^usb:(\\d+),(\\d+)$"));
    const auto match = pattern.match(port);
    if (!match.hasMatch())
        return -1;
    const int bus = match.captured(1).toInt();
    const int device = match.captured(2).toInt();
    const QDir devices(QStringLiteral("/sys/bus/usb/devices"));
    const QStringList entries = devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QString dir = devices.filePath(entry);
        if (readSysfs(dir + QStringLiteral("/busnum")).toInt() != bus ||
            readSysfs(dir + QStringLiteral("/devnum")).toInt() != device)
            continue;
        bool ok = false;
        const int vendor = readSysfs(dir + QStringLiteral("/idVendor")).toInt(&ok, 16);
        return ok ? vendor : -1;
    }
    return -1;
}

}  // namespace

GphotoDetector::~GphotoDetector() {
    if (abilities_)
        gp_abilities_list_free(abilities_);
    if (context_)
        gp_context_unref(context_);
}

QList<QPair<QString, QString>> GphotoDetector::detect() {
    QList<QPair<QString, QString>> found;
    if (!context_)
        context_ = gp_context_new();
    if (!abilities_) {
        if (gp_abilities_list_new(&abilities_) < 0)
            return found;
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
            bool apple = modelName.startsWith(QLatin1String("Apple"));
            const int index = gp_abilities_list_lookup_model(abilities_, model);
            CameraAbilities abilities;
            if (index >= 0 && gp_abilities_list_get_abilities(abilities_, index, &abilities) >= 0)
                apple = apple || abilities.usb_vendor == kAppleVendorId;
            if (!apple)
                apple = usbVendorOfPort(portPath) == kAppleVendorId;
            if (apple)
                found.append({modelName, portPath});
        }
    }
    if (list)
        gp_list_free(list);
    gp_port_info_list_free(ports);
    return found;
}

}  // namespace corvane::host
