#pragma once

#include "app_entry.h"
#include "channel/binary_messenger.h"
#include "core/l10n/localization.h"
#include "core/platform/scratch_dir.h"
#include "models/connection_stage.h"
#include "models/media_item.h"
#include "models/photo_database.h"
#include "providers/device_provider.h"
#include "providers/library_provider.h"
#include "services/afc_backend.h"
#include "services/media_scanner.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace corvane {

// Sets the device session's fields that the shell reads, as the session's
// own operations would, and notifies.
class DeviceProviderTestAccess {
public:
    static void setStage(DeviceProvider& device, ConnectionStage stage) { device.setStage(stage); }
    static void setRefreshingLibrary(DeviceProvider& device, bool on) {
        device.refreshingLibrary_ = on;
        Q_EMIT device.changed();
    }
    // An opened library: the phone's file access and its properties.
    static void setOpenLibrary(DeviceProvider& device, std::shared_ptr<AfcBackend> backend,
                               std::optional<DeviceInfo> info) {
        device.backend_ = std::move(backend);
        device.info_ = std::move(info);
        Q_EMIT device.changed();
    }
    // The open library's thumbnail service (none: null).
    static void setThumbs(DeviceProvider& device, std::shared_ptr<ThumbnailService> thumbs) {
        device.thumbs_ = std::move(thumbs);
        Q_EMIT device.changed();
    }
    static void setSelectedUdid(DeviceProvider& device, const QString& udid) {
        device.selectedUdid_ = udid;
        Q_EMIT device.changed();
    }
    // A Photos database load in this state, as the load itself would set it.
    static void setDbLoad(DeviceProvider& device, DbLoadState state) { device.setDbLoad(std::move(state)); }
    // Opens the phone's library as the session does (file access, scan)
    // without the connection stages.
    static QCoro::Task<> openPhone(DeviceProvider* device, QString udid) {
        device->selectedUdid_ = udid;
        std::shared_ptr<AfcBackend> backend(AfcBackend::create(device->runner(), udid).release());
        co_await backend->open();
        device->backend_ = backend;
        MediaScanner scanner(backend.get());
        device->items_ = co_await scanner.scan([] { return false; }, {});
        ++device->libraryRevision_;
        Q_EMIT device->changed();
    }
    static void setLibrary(DeviceProvider& device, QList<MediaItemPtr> items,
                           std::shared_ptr<const PhotoDatabase> db = nullptr) {
        device.items_ = std::move(items);
        device.photoDb_ = std::move(db);
        ++device.libraryRevision_;
        Q_EMIT device.changed();
    }
};

// The whole application started as the host starts it, on a window of the
// current platform, with its preferences in a temporary folder.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
        engine_ = std::make_unique<QQmlApplicationEngine>();
        ASSERT_TRUE(startApp(*engine_, messenger_));
        window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().constFirst());
        ASSERT_NE(window_, nullptr);
        // The device session would start after the first frame and poll the
        // machine's real tools, overwriting the stages the tests set.
        if (!runsDeviceSession())
            QObject::disconnect(window_, &QQuickWindow::frameSwapped, DeviceProvider::instance(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([this] { return find("appShell") != nullptr; }, 20000));
        shell_ = find("appShell");
        // The first section's screen comes after the window's first frame.
        // Generous: a loaded machine's software OpenGL under Xvfb takes seconds for it.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !find("pages")->property("shownSection").toString().isEmpty(); },
                                    20000));
        device_ = DeviceProvider::instance();
        library_ = LibraryProvider::instance();
        ASSERT_NE(device_, nullptr);
        ASSERT_NE(library_, nullptr);
    }

    // Whether the device session starts after the first frame, as in the
    // application (against the machine's real tools).
    virtual bool runsDeviceSession() const { return false; }

    void TearDown() override {
        engine_.reset();
        QCoreApplication::processEvents();
    }

    // The first object in the window's tree with this object name.
    QObject* find(const QString& name) const { return findIn(window_->contentItem(), name); }

    static QObject* findIn(QObject* node, const QString& name) {
        if (!node)
            return nullptr;
        if (node->objectName() == name)
            return node;
        auto* item = qobject_cast<QQuickItem*>(node);
        if (item) {
            for (QQuickItem* child : item->childItems())
                if (QObject* hit = findIn(child, name))
                    return hit;
        }
        for (QObject* child : node->children()) {
            // Most child items are also QObject children: searched above.
            // Walking them twice at every level made a search of a deep
            // screen take seconds (2^depth visits).
            if (auto* childItem = qobject_cast<QQuickItem*>(child); item && childItem && childItem->parentItem() == item)
                continue;
            if (QObject* hit = findIn(child, name))
                return hit;
        }
        return nullptr;
    }

    QString section() const { return shell_->property("section").toString(); }

    void go(const QString& target) {
        QMetaObject::invokeMethod(shell_, "_go", Q_ARG(QVariant, target));
    }

    // Lets queued calls and one round of rendering happen.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(20);
        }
    }

    static MediaItemPtr item(const QString& path, MediaType type, bool favorite = false, bool hidden = false) {
        auto it = std::make_shared<MediaItem>(path, path.section(QLatin1Char('/'), -1), 1000, type);
        it->favorite = favorite;
        it->hidden = hidden;
        return it;
    }

    corvane::ScratchDir settingsDir_;
    channel::BinaryMessenger messenger_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
    QObject* shell_ = nullptr;
    DeviceProvider* device_ = nullptr;
    LibraryProvider* library_ = nullptr;
};

}  // namespace corvane
