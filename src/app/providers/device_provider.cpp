#include "providers/device_provider.h"

#include "services/transfer_service.h"

#include <QJSEngine>
#include <QPointer>

namespace corvane {

namespace {
QPointer<DeviceProvider> g_instance;
}

DeviceProvider::DeviceProvider(SettingsProvider* settings, QObject* parent)
    : QObject(parent),
      settings_(settings),
      transfers_(new TransferService(this)),
      dbAbortTag_(new QObject(this)) {}

DeviceProvider::~DeviceProvider() = default;

QCoro::Task<> DeviceProvider::init() { co_return; }

void DeviceProvider::setStage(ConnectionStage stage) {
    if (stage != ConnectionStage::trustRequired && stage != ConnectionStage::locked)
        trustPolls_ = 0;
    stage_ = stage;
    if (stage != ConnectionStage::error)
        error_.reset();
    Q_EMIT changed();
}

void DeviceProvider::setInstance(DeviceProvider* instance) { g_instance = instance; }

DeviceProvider* DeviceProvider::instance() { return g_instance; }

DeviceProvider* DeviceProvider::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

}  // namespace corvane
