// The delete dialog end to end: the application opens a simulated phone over
// its tools, and the host's channel handler and camera session, in this
// process, serve the phone's camera roll as its camera.
#include "ui/shell/shell_fixture.h"

#include "host/camera/default_browser.h"
#include "host/ptp_channel.h"
#include "host/ptp_session.h"
#include "providers/settings_provider.h"
#include "sim_runner.h"
#include "support/scoped_env.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlExpression>

namespace corvane {
namespace {

// Both routes end in the same simulated media folder: the application lists it through the phone
// tools, and the host's session serves its DCIM folder as a camera. A file the host deletes is
// therefore gone for the tools too, with nothing copied between the two.
class DeleteOverTheFolderCamera : public ShellFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.isValid());
        // Set before the shell starts, so that the application and the tools it runs see the
        // simulated phone and scratch folders from the beginning.
        env_.set("PHONE_SIM_DIR", sim_.root().toUtf8());
        env_.set("XDG_DATA_HOME", (scratch_.path() + "/data").toUtf8());
        env_.set("XDG_CACHE_HOME", (scratch_.path() + "/cache").toUtf8());
        ShellFixture::SetUp();
        if (HasFatalFailure())
            return;
        Localization::instance()->setLanguage("en");
        udid_ = sim_.make({"--photos", "4", "--videos", "1", "--size", "32x24", "--no-db"});
        ASSERT_FALSE(udid_.isEmpty());
        const QString tools = scratch_.path() + "/tools";
        QDir().mkpath(tools);
        for (const char* tool : {"idevice_id", "ideviceinfo", "idevicepair", "idevicebackup2", "afcclient"})
            QFile::link(sim_.bin() + "/" + tool, tools + "/" + tool);
        test::waitFor(device_->settings()->setCustomBinDir(tools));

        const QString cameras = udid_ + "=" + sim_.media(udid_) + "/DCIM";
        // The browser factory keeps its own copy of the string, since it can be called after SetUp
        // has returned.
        session_ = std::make_unique<host::PtpSession>([cameras] { return host::createBrowser(cameras); });
        host::registerPtpChannel(messenger_, *session_, &channelOwner_);

        // Real tool processes do this work, hence the long limit.
        test::waitFor(DeviceProviderTestAccess::openPhone(device_, udid_), std::chrono::seconds(60));
        DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
        go("photos");
        ASSERT_TRUE(QTest::qWaitFor([this] { return find("galleryScreen") != nullptr; }, 5000));
        settle();
    }
    // The channel was given a reference to the session, so the application goes first and the
    // session after it.
    void TearDown() override {
        ShellFixture::TearDown();
        session_.reset();
    }

    ScratchDir scratch_;
    test::ScopedEnv env_;
    simtest::SimRoot sim_;
    QString udid_;
    QObject channelOwner_;
    std::unique_ptr<host::PtpSession> session_;
};

TEST_F(DeleteOverTheFolderCamera, TheFilesLeaveThePhoneAndTheGallery) {
    // Two items are deleted, so at least one has to remain in the gallery.
    ASSERT_GE(device_->items().size(), 3);
    // This list keeps the chosen items after the library has dropped them; their paths are needed
    // for the checks at the end.
    const QList<MediaItemPtr> chosen = device_->items().mid(0, 2);
    QJsonArray maps;
    for (const MediaItemPtr& it : chosen) {
        // Proves that the file exists and is listed beforehand, so its absence later can only come
        // from the delete.
        ASSERT_TRUE(QFile::exists(sim_.media(udid_) + it->path)) << it->path.toStdString();
        ASSERT_TRUE(library_->visiblePaths().contains(it->path));
        maps.append(QJsonObject{{"path", it->path}, {"name", it->name}, {"size", double(it->size)}});
    }
    QQmlExpression open(qmlContext(shell_), shell_,
                        "Dialogs.showDelete(" + QString::fromUtf8(QJsonDocument(maps).toJson()) + ")");
    QPointer<QObject> dialog = open.evaluate().value<QObject*>();
    ASSERT_NE(dialog, nullptr) << open.error().toString().toStdString();
    // The run is started only once the camera is known to be there, so that it goes through the
    // host's session.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("cameraAvailable").toBool(); }, 20000));

    QMetaObject::invokeMethod(dialog, "start");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->property("visible").toBool(); }, 60000))
        << device_->deleteMessageText().toStdString();
    EXPECT_EQ(find("toastHost")->property("message").toString(),
              Localization::instance()->translate("delete.done", {{"count", "2"}}));
    settle();
    for (const MediaItemPtr& it : chosen) {
        EXPECT_FALSE(QFile::exists(sim_.media(udid_) + it->path)) << it->path.toStdString();
        EXPECT_FALSE(library_->visiblePaths().contains(it->path)) << it->path.toStdString();
    }
}

}  // namespace
}  // namespace corvane
