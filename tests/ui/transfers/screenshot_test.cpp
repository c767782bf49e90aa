// Look-and-feel screenshots of the transfer dialog, the transfers screen and
// the mini bar in both languages and themes; runs only when
// CORVANE_SCREENSHOT_DIR names a folder (see scripts/screenshots).
#include "transfer_fixture.h"

#include "providers/settings_provider.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlExpression>

#include <qcorotask.h>

namespace corvane {
namespace {

using Screenshots = TransferFixture;

TEST_F(Screenshots, TransfersInBothLanguagesAndThemes) {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVANE_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    window_->resize(1280, 820);

    // A finished job, one whose every read failed, one stopped on its third
    // of five files and a queued one that was cancelled.
    const QList<MediaItemPtr> copied = {file("IMG_0001.HEIC", 2'400'000), file("IMG_0002.HEIC", 2'100'000),
                                        file("IMG_0003.MOV", 18'000'000, false, MediaType::video)};
    TransferJob* completed = enqueue(copied);
    pass(completed, 3, std::chrono::seconds(4));
    waitStatus(completed, TransferStatus::completed);
    TransferJob* failed = enqueue({file("IMG_0100.JPG", 900'000, true), file("IMG_0101.JPG", 800'000, true)});
    pass(failed, 2);
    waitStatus(failed, TransferStatus::failed);
    QList<MediaItemPtr> five;
    for (int i = 0; i < 5; ++i)
        five << file(QStringLiteral("IMG_02%1.HEIC").arg(i), 3'000'000);
    TransferJob* running = enqueue(five);
    waitStatus(running, TransferStatus::running);
    pass(running, 2, std::chrono::seconds(3));
    enqueue({file("IMG_0300.JPG", 500'000)})->cancel();
    settle();

    QList<MediaItemPtr> library = copied + five;
    DeviceProviderTestAccess::setLibrary(*device_, library);
    DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
    DeviceProviderTestAccess::setOpenLibrary(*device_, phone_, DeviceInfo{});

    auto shoot = [&](const QString& name) {
        settle();
        QTest::qWait(450);  // theme blend, section cross-fade, dialog entry
        const QImage image = window_->grabWindow();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(dir + "/" + name + ".png")) << name.toStdString();
    };

    for (const char* language : {"fa", "en"}) {
        for (const auto mode : {SettingsProvider::ThemeMode::Light, SettingsProvider::ThemeMode::Dark}) {
            Localization::instance()->setLanguage(QString::fromLatin1(language));
            QCoro::waitFor(SettingsProvider::instance()->setThemeMode(mode));
            const QString suffix = QString::fromLatin1(language) + "-" + SettingsProvider::themeModeName(mode);

            go("transfers");
            settle();
            if (QObject* card = find("jobCard_" + failed->id()))
                card->setProperty("detailsOpen", true);
            shoot("transfers-" + suffix);

            go("photos");
            shoot("minibar-" + suffix);

            QQmlExpression open(qmlContext(shell_), shell_,
                                "Dialogs.showTransfer([{path: '/DCIM/100APPLE/IMG_0001.HEIC'}, "
                                "{path: '/DCIM/100APPLE/IMG_0002.HEIC'}, {path: '/DCIM/100APPLE/IMG_0003.MOV'}])");
            QObject* dialog = open.evaluate().value<QObject*>();
            ASSERT_NE(dialog, nullptr) << open.error().toString().toStdString();
            dialog->setProperty("deleteAfter", true);
            // One of the three already imported: the skip switch's line.
            dialog->setProperty("importedCount", 1);
            shoot("transfer-dialog-" + suffix);
            QMetaObject::invokeMethod(dialog, "close");
            settle();
        }
    }
}

}  // namespace
}  // namespace corvane
