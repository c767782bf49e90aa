#include "host/main_window.h"
#include "host/ptp_session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvane::host;

// Opening the window installs the delete channel before the App starts and
// starts the shared session, here over the folder camera.
TEST(MainWindow, InstallsTheChannelAndStartsTheSessionBeforeTheApp) {
    QTemporaryDir phone;
    qputenv("CORVANE_SIM_CAMERA_DIR", phone.path().toUtf8());
    MainWindow window;
    bool appStarted = false;
    const bool opened = window.open([&](QQmlApplicationEngine&, channel::BinaryMessenger& messenger) {
        appStarted = true;
        EXPECT_TRUE(messenger.hasHandler(QStringLiteral("corvane/ptp")));
        return true;
    });
    EXPECT_TRUE(opened);
    EXPECT_TRUE(appStarted);
    QDeadlineTimer deadline(5000);
    while (!PtpSession::shared().hasCamera() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(PtpSession::shared().hasCamera());
    qunsetenv("CORVANE_SIM_CAMERA_DIR");
}
