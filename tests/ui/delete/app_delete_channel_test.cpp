// The application as the host starts it: its device session deletes over the
// messenger the host handed in, and shows the last delete's details to QML.
#include "app_entry.h"
#include "providers/device_provider.h"
#include "services/ptp_delete_service.h"

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"
#include "core/platform/scratch_dir.h"
#include "support/wait_for.h"

#include <QQmlApplicationEngine>
#include <QSettings>
#include <QVariant>

#include <gtest/gtest.h>

TEST(AppDeleteChannel, TheSessionsClientTalksToTheHostsMessenger) {
    corvane::ScratchDir settingsDir;
    ASSERT_TRUE(settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());

    channel::BinaryMessenger messenger;
    channel::MethodChannel host(messenger, QStringLiteral("corvane/ptp"));
    QStringList asked;
    host.setMethodCallHandler([&](const channel::MethodCall& call, channel::MethodChannel::Result result) {
        asked << call.method;
        result(channel::MethodResponse::success(true));
    });

    auto engine = std::make_unique<QQmlApplicationEngine>();
    ASSERT_TRUE(corvane::startApp(*engine, messenger));
    corvane::DeviceProvider* device = corvane::DeviceProvider::instance();
    ASSERT_NE(device, nullptr);

    EXPECT_TRUE(corvane::test::waitFor(device->deleteService()->available(QStringLiteral("00008030-001A2B3C4D5E802E"))));
    EXPECT_EQ(asked, QStringList{QStringLiteral("available")});
    // What the delete dialog binds to, before any delete.
    EXPECT_EQ(device->property("deleteMessage"), QVariant(QString()));
    EXPECT_EQ(device->property("deletedCompanions"), QVariant(QStringList()));

    engine.reset();
    QCoreApplication::processEvents();
}
