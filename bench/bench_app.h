// The application in a real window over a library the benchmark sets
// itself, for the benchmarks that measure a screen (gallery, preview): the
// same start-up, the same way to put items in the device session, to find
// an item by name and to watch swapped frames.
#pragma once

#include "app_entry.h"
#include "channel/binary_messenger.h"
#include "core/platform/scratch_dir.h"
#include "models/connection_stage.h"
#include "models/media_item.h"
#include "providers/device_provider.h"
#include "services/afc_backend.h"
#include "services/thumbnail_service.h"

#include <QObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>

namespace corvane {

class DeviceProviderTestAccess {
public:
    static void setLibrary(DeviceProvider& device, QList<MediaItemPtr> items) {
        device.items_ = std::move(items);
        ++device.libraryRevision_;
        Q_EMIT device.changed();
    }
    static void setServices(DeviceProvider& device, std::shared_ptr<ThumbnailService> thumbs,
                            std::shared_ptr<AfcBackend> backend) {
        device.thumbs_ = std::move(thumbs);
        device.backend_ = std::move(backend);
    }
    static void setStage(DeviceProvider& device, ConnectionStage stage) { device.setStage(stage); }
};

namespace bench {

inline QObject* findIn(QObject* node, const QString& name) {
    if (!node)
        return nullptr;
    if (node->objectName() == name)
        return node;
    if (auto* item = qobject_cast<QQuickItem*>(node))
        for (QQuickItem* child : item->childItems())
            if (QObject* hit = findIn(child, name))
                return hit;
    for (QObject* child : node->children())
        if (QObject* hit = findIn(child, name))
            return hit;
    return nullptr;
}

// Calls `onFrame` on the UI thread after every frame the window swaps, for
// as long as the returned object lives. The threaded render loop sends
// frameSwapped from the render thread, so the call arrives as a queued
// event: deleting the returned context drops the calls still queued, which
// would otherwise run after the caller's captured locals have gone.
inline std::unique_ptr<QObject> onFrames(QQuickWindow* window, std::function<void()> onFrame) {
    auto context = std::make_unique<QObject>();
    QObject::connect(window, &QQuickWindow::frameSwapped, context.get(), std::move(onFrame));
    return context;
}

// The application started as the host program starts it, in a 1280×820
// window, with its cache and settings in a scratch folder; the device
// session's own polling is off, the benchmark sets the library and stage.
class BenchApp {
public:
    bool start() {
        qputenv("XDG_CACHE_HOME", (scratch.path() + "/cache").toUtf8());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path() + "/settings");
        if (!startApp(engine, messenger) || engine.rootObjects().isEmpty()) {
            std::fputs("the application did not start\n", stderr);
            return false;
        }
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        // The device session would poll the machine's tools.
        QObject::disconnect(window, &QQuickWindow::frameSwapped, DeviceProvider::instance(), nullptr);
        window->resize(1280, 820);
        window->show();
        (void)QTest::qWaitFor([&] { return findIn(window->contentItem(), "appShell") != nullptr; }, 10000);
        shell = findIn(window->contentItem(), "appShell");
        if (!shell)
            std::fputs("the shell did not load\n", stderr);
        return shell != nullptr;
    }

    // Shows `items` as the open phone's library, with the session's
    // thumbnail service and phone when given.
    void showLibrary(QList<MediaItemPtr> items, std::shared_ptr<ThumbnailService> thumbs = nullptr,
                     std::shared_ptr<AfcBackend> backend = nullptr) {
        DeviceProvider& device = *DeviceProvider::instance();
        if (thumbs || backend)
            DeviceProviderTestAccess::setServices(device, std::move(thumbs), std::move(backend));
        DeviceProviderTestAccess::setLibrary(device, std::move(items));
        DeviceProviderTestAccess::setStage(device, ConnectionStage::ready);
    }

    ~BenchApp() {
        if (DeviceProvider* device = DeviceProvider::instance()) {
            DeviceProviderTestAccess::setLibrary(*device, {});
            DeviceProviderTestAccess::setServices(*device, nullptr, nullptr);
        }
    }

    ScratchDir scratch;
    channel::BinaryMessenger messenger;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    QObject* shell = nullptr;
};

}  // namespace bench
}  // namespace corvane
