// The window's first frame already has the saved theme: nothing fades from
// light to dark at start.
#include "app_entry.h"
#include "channel/binary_messenger.h"
#include "core/platform/scratch_dir.h"
#include "core/theme/app_theme.h"
#include "providers/device_provider.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(StartTheme, ASavedDarkThemeIsInPlaceBeforeTheFirstFrameWithoutFading) {
    ScratchDir settingsDir;
    ASSERT_TRUE(settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    {
        QSettings prefs;
        prefs.setValue("theme_mode", "dark");
        prefs.sync();
    }
    channel::BinaryMessenger messenger;
    QQmlApplicationEngine engine;
    ASSERT_TRUE(startApp(engine, messenger));
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    ASSERT_NE(window, nullptr);
    // The device session would poll the machine's real tools.
    QObject::disconnect(window, &QQuickWindow::frameSwapped, DeviceProvider::instance(), nullptr);

    AppTheme* theme = AppTheme::instance();
    ASSERT_NE(theme, nullptr);
    const ColorScheme dark = AppTheme::dark(theme->language()).colors;
    // Nothing has been drawn yet: the event loop has not turned.
    EXPECT_TRUE(theme->isDark());
    EXPECT_EQ(theme->colors().surface, dark.surface);
    EXPECT_EQ(window->color(), dark.surface);

    QSignalSpy blends(theme, &AppTheme::colorsChanged);
    bool framed = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, &engine, [&framed] { framed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return framed; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(blends.count(), 0);
    EXPECT_EQ(theme->colors().surface, dark.surface);

    // Later changes fade as before.
    theme->setMode("light");
    EXPECT_EQ(theme->colors().surface, dark.surface);
    const QColor lightSurface = AppTheme::light(theme->language()).colors.surface;
    ASSERT_TRUE(QTest::qWaitFor([&] { return theme->colors().surface == lightSurface; }, 5000));
}

}  // namespace
}  // namespace corvane
