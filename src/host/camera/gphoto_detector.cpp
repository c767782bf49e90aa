#include "host/camera/gphoto_detector.h"

#include <gphoto2/gphoto2.h>

namespace corvane::host {

namespace {
constexpr int kAppleVendorId = 0x05ac;
}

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
