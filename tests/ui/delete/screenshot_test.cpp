// Look-and-feel screenshots of the delete dialog (ready, running while the
// phone reads its photo list, failed with a reason) in both languages and
// themes at the smallest window; runs only when CORVANE_SCREENSHOT_DIR names
// a folder (see scripts/screenshots).
#include "ui/shell/shell_fixture.h"

#include "channel/method_channel.h"
#include "providers/settings_provider.h"
#include "support/fake_afc_backend.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlExpression>

#include <qcorotask.h>

namespace corvane {
namespace {

using Screenshots = ShellFixture;

TEST_F(Screenshots, DeleteDialogInBothLanguagesAndThemes) {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVANE_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    window_->resize(960, 620);

    // The host: a camera that is reading its photo list; deletes wait, then
    // report nothing deleted with a reason.
    channel::MethodChannel host(messenger_, QStringLiteral("corvane/ptp"));
    // Delete calls wait here so that the running state can be photographed; the loop answers them
    // when it wants the failure.
    std::vector<channel::MethodChannel::Result> held;
    host.setMethodCallHandler([&](const channel::MethodCall& call, channel::MethodChannel::Result result) {
        if (call.method == "available")
            return result(channel::MethodResponse::success(true));
        // Never ready, so the dialog stays at 40 percent for as long as the delete is held.
        if (call.method == "catalogStatus")
            return result(channel::MethodResponse::success(
                QVariantMap{{"hasCamera", true}, {"sessionOpen", true}, {"ready", false}, {"percent", 40}, {"files", 1834}}));
        held.push_back(result);
    });

    QList<MediaItemPtr> items;
    QJsonArray maps;
    // Gives IMG_4210 to IMG_4215 with sizes from 2,400,000 to 2,900,000 bytes. The maps are built
    // once and serve every pass, since no pass deletes anything.
    for (int i = 0; i < 6; ++i) {
        auto it = item(QStringLiteral("/DCIM/100APPLE/IMG_%1.HEIC").arg(4210 + i), MediaType::photo);
        it->size = 2'400'000 + i * 100'000;
        items << it;
        maps.append(QJsonObject{{"path", it->path}, {"name", it->name}, {"size", double(it->size)}});
    }
    DeviceProviderTestAccess::setSelectedUdid(*device_, "00008030-001A2B3C4D5E802E");
    DeviceProviderTestAccess::setOpenLibrary(*device_, std::make_shared<test::FakeAfcBackend>(), DeviceInfo{});
    DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);

    // The wait is in real time, to let transitions finish before the window is grabbed. A failed
    // ASSERT ends only this lambda; the loop carries on with the next picture.
    auto shoot = [&](const QString& name) {
        settle();
        QTest::qWait(450);
        const QImage image = window_->grabWindow();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(dir + "/" + name + ".png")) << name.toStdString();
    };

    // Two languages by two themes by three states make twelve pictures, told apart by the state in
    // the name and the suffix.
    for (const char* language : {"fa", "en"}) {
        for (const auto mode : {SettingsProvider::ThemeMode::Light, SettingsProvider::ThemeMode::Dark}) {
            Localization::instance()->setLanguage(QString::fromLatin1(language));
            QCoro::waitFor(SettingsProvider::instance()->setThemeMode(mode));
            const QString suffix = QString::fromLatin1(language) + "-" + SettingsProvider::themeModeName(mode);
            // Each pass sets the library and imported paths again, so it does not depend on what
            // the pass before left behind.
            DeviceProviderTestAccess::setLibrary(*device_, items);
            // Two of the six were never imported: the warning line.
            QSet<QString> imported;
            for (int i = 2; i < 6; ++i)
                imported.insert(items[i]->path);
            library_->setImportedPaths(imported);
            go("photos");
            settle();

            QQmlExpression open(qmlContext(shell_), shell_,
                                "Dialogs.showDelete(" + QString::fromUtf8(QJsonDocument(maps).toJson()) + ")");
            QPointer<QObject> dialog = open.evaluate().value<QObject*>();
            ASSERT_NE(dialog, nullptr) << open.error().toString().toStdString();
            // The note depends on the camera's answer, so the ready picture waits for it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("cameraAvailable").toBool(); }, 5000));
            shoot("delete-ready-" + suffix);

            QMetaObject::invokeMethod(dialog, "start");
            // All six items go out in one call, so one held result means the run has reached the
            // host. This counts on held being empty at the start of the pass.
            ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 1; }, 5000));
            // No virtual clock is used here. The dialog polls every 2 seconds, so 2.3 seconds
            // leave some room for the answer to be shown.
            QTest::qWait(2300);  // the first catalogue poll
            shoot("delete-running-" + suffix);

            // The error's message is the reason the dialog shows for the failed items.
            for (auto& result : held)
                result(channel::MethodResponse::error("ptp_failed", "device_locked"));
            // An answered result must not be answered again, and the next pass waits for a size of
            // exactly 1.
            held.clear();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("running").toBool(); }, 5000));
            shoot("delete-failed-" + suffix);
            QMetaObject::invokeMethod(dialog, "close");
            settle();
            // Lets the closing transition end, so the old dialog is not in the next pass's
            // pictures.
            QTest::qWait(300);
        }
    }
}

}  // namespace
}  // namespace corvane
