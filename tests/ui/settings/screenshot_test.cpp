// Look-and-feel screenshots of the settings screen (also at the smallest
// window, top and bottom), the keyboard shortcuts dialog and the about
// screen in both languages and themes; runs only when CORVANE_SCREENSHOT_DIR
// names a folder (see scripts/screenshots).
#include "settings_fixture.h"

#include "core/platform/scratch_dir.h"

#include <QDir>
#include <QFile>

#include <qcorotask.h>

namespace corvane {
namespace {

using Screenshots = SettingsFixture;

TEST_F(Screenshots, SettingsShortcutsAndAboutInBothLanguagesAndThemes) {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVANE_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);

    // A destination and a tools folder with all tools but afcclient.
    corvane::ScratchDir tools;
    for (const char* name : {"idevice_id", "ideviceinfo", "idevicepair", "idevicebackup2", "ifuse"}) {
        QFile file(tools.path() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
    }
    QCoro::waitFor(settings_->setDestinationDir(QStringLiteral("/home/sara/Pictures/iPhone")));
    QCoro::waitFor(settings_->setCustomBinDir(tools.path()));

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
            QCoro::waitFor(settings_->setThemeMode(mode));
            const QString suffix = QString::fromLatin1(language) + "-" + SettingsProvider::themeModeName(mode);

            window_->resize(1280, 820);
            openSettings();
            shoot("settings-" + suffix);

            window_->resize(960, 620);
            settle();
            find("settingsScroller")->setProperty("contentY", 0);
            shoot("settings-small-" + suffix);
            QObject* scroller = find("settingsScroller");
            scroller->setProperty("contentY", std::max(0.0, scroller->property("contentHeight").toDouble()
                                                                - scroller->property("height").toDouble()));
            shoot("settings-small-end-" + suffix);

            window_->resize(1280, 820);
            QObject* dialog = eval("Dialogs.showShortcuts()").value<QObject*>();
            ASSERT_NE(dialog, nullptr);
            shoot("shortcuts-" + suffix);
            QMetaObject::invokeMethod(dialog, "close");
            settle();

            go("about");
            shoot("about-" + suffix);
        }
    }
}

}  // namespace
}  // namespace corvane
