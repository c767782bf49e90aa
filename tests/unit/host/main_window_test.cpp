#include "core/platform/scratch_dir.h"
#include "host/main_window.h"
#include "host/ptp_session.h"
#include "support/spin_until.h"

#include <QCoreApplication>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace corvane::host;

// Opening the window installs the delete channel before the App starts; the
// shared session (here over the folder camera) starts only once the App's
// window has shown its first frame, and then finds the camera.
TEST(MainWindow, InstallsTheChannelBeforeTheAppAndStartsTheSessionAfterTheFirstFrame) {
    corvane::ScratchDir phone;
    qputenv("CORVANE_SIM_CAMERA_DIR", phone.path().toUtf8());
    MainWindow window;
    bool appStarted = false;
    bool framed = false;
    bool startedBeforeFrame = false;
    const bool opened = window.open([&](QQmlApplicationEngine& engine, channel::BinaryMessenger& messenger) {
        appStarted = true;
        EXPECT_TRUE(messenger.hasHandler(QStringLiteral("corvane/ptp")));
        engine.loadData("import QtQuick\nWindow { visible: true; width: 200; height: 100 }");
        auto* quickWindow = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        if (!quickWindow)
            return false;
        QObject::connect(
            quickWindow, &QQuickWindow::frameSwapped, quickWindow,
            [&] {
                startedBeforeFrame = PtpSession::shared().started();
                framed = true;
            },
            Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
        return true;
    });
    ASSERT_TRUE(opened);
    EXPECT_TRUE(appStarted);
    EXPECT_FALSE(PtpSession::shared().started());

    corvane::test::spinUntil([] { return PtpSession::shared().hasCamera(); }, 5000);
    EXPECT_TRUE(framed);
    EXPECT_FALSE(startedBeforeFrame);
    EXPECT_TRUE(PtpSession::shared().hasCamera());
    qunsetenv("CORVANE_SIM_CAMERA_DIR");
}
