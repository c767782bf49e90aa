// Look-and-feel screenshots of the backup dialog (intro with an existing
// backup, password step, progress at 40 %, result, failure) in both
// languages and themes at the smallest window; runs only when
// CORVANE_SCREENSHOT_DIR names a folder (see scripts/screenshots).
#include "ui/shell/shell_fixture.h"

#include "providers/settings_provider.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlExpression>

#include <qcorotask.h>

namespace corvane {
namespace {

using Screenshots = ShellFixture;

// Runs no real backup: an on-disk backup folder, a made-up photo database and hand-built load
// states go into the device provider, and the dialog draws what they say. Each pass of the two
// loops resets that state, opens a new dialog, takes it through its phases and closes it again.
// Two languages, two themes and five pictures per pass give 20 files.
TEST_F(Screenshots, BackupDialogInBothLanguagesAndThemes) {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVANE_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    window_->resize(960, 620);

    const QString udid = "00008030-001A2B3C4D5E802E";
    ScratchDir backups;
    ASSERT_TRUE(QDir().mkpath(backups.path() + "/" + udid));
    QFile manifest(backups.path() + "/" + udid + "/Manifest.db");
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.close();
    test::waitFor(device_->settings()->setBackupDir(backups.path()));
    DeviceProviderTestAccess::setSelectedUdid(*device_, udid);
    DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
    auto db = std::make_shared<PhotoDatabase>();
    // Keys run from K0 to K1239 and the first 12 assets are hidden, which leaves 1228 that are
    // not.
    for (int i = 0; i < 1240; ++i) {
        AssetMeta meta;
        meta.key = QStringLiteral("K%1").arg(i);
        meta.hidden = i < 12;
        db->assets.insert(meta.key, meta);
    }
    for (int i = 1; i <= 7; ++i)
        db->albums << Album{i, QStringLiteral("Album %1").arg(i), AlbumKind::user, {}, std::nullopt};
    const QStringList log = {"Checking the phone's backup settings", "Backup encryption is off",
                             "Receiving files", "[=====               ]  40% Finished"};

    // An ASSERT in here returns from the lambda only, so a failed picture fails the test but the
    // remaining ones are still taken.
    auto shoot = [&](const QString& name) {
        settle();
        QTest::qWait(450);
        const QImage image = window_->grabWindow();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(dir + "/" + name + ".png")) << name.toStdString();
    };

    for (const char* language : {"fa", "en"}) {
        for (const auto mode : {SettingsProvider::ThemeMode::Light, SettingsProvider::ThemeMode::Dark}) {
            Localization::instance()->setLanguage(QString::fromLatin1(language));
            QCoro::waitFor(SettingsProvider::instance()->setThemeMode(mode));
            const QString suffix = QString::fromLatin1(language) + "-" + SettingsProvider::themeModeName(mode);
            // A change of settings makes the session start over with the phone.
            DeviceProviderTestAccess::setSelectedUdid(*device_, udid);
            // The previous pass ended in the done phase with a library loaded; without this reset
            // the next intro would start from that result.
            DeviceProviderTestAccess::setLibrary(*device_, {});
            DeviceProviderTestAccess::setDbLoad(*device_, DbLoadState{});
            go("albums");
            settle();

            QQmlExpression open(qmlContext(shell_), shell_, "Dialogs.showBackup()");
            QPointer<QObject> dialog = open.evaluate().value<QObject*>();
            ASSERT_NE(dialog, nullptr) << open.error().toString().toStdString();
            // The flag may turn true only after the dialog is open, and the intro picture is meant
            // to show the existing backup.
            QTest::qWaitFor([&] { return dialog->property("backupExists").toBool(); }, 5000);
            shoot("backup-intro-" + suffix);

            // Set directly, so the dialog moves on without a backup being started; the load states
            // below stand in for its progress.
            dialog->setProperty("started", true);
            DeviceProviderTestAccess::setDbLoad(*device_, DbLoadState{DbPhase::needPassword, std::nullopt, {}, log, std::nullopt});
            shoot("backup-password-" + suffix);

            // The fraction 0.4 agrees with the "40%" in the last log line, which also serves as
            // the status text.
            DeviceProviderTestAccess::setDbLoad(*device_, DbLoadState{DbPhase::backingUp, 0.4, log.last(), log, std::nullopt});
            dialog->setProperty("logExpanded", true);
            shoot("backup-progress-" + suffix);
            dialog->setProperty("logExpanded", false);

            DeviceProviderTestAccess::setDbLoad(*device_, DbLoadState{DbPhase::failed, std::nullopt, {}, log, QStringLiteral("wrong_password")});
            shoot("backup-failed-" + suffix);

            // The library goes in before the done phase, so the result has assets and albums to
            // report.
            DeviceProviderTestAccess::setLibrary(*device_, {}, db);
            DeviceProviderTestAccess::setDbLoad(*device_, DbLoadState{DbPhase::done, std::nullopt, {}, log, std::nullopt});
            shoot("backup-result-" + suffix);

            // Closed and given time to disappear, so it cannot show up in the next pass's
            // pictures.
            QMetaObject::invokeMethod(dialog, "close");
            settle();
            QTest::qWait(300);
        }
    }
}

}  // namespace
}  // namespace corvane
