// Look-and-feel screenshots of the connect screen in both languages and
// themes, with a simulated phone walked through its stages; runs only when
// CORVANE_SCREENSHOT_DIR names a folder (scripts/screenshots runs it under
// Xvfb on the normal X11 platform, so that effects render).
#include "connect_fixture.h"

#include "core/theme/app_theme.h"
#include "providers/settings_provider.h"

namespace corvane {
namespace {

const QString kA = QStringLiteral("00008110-000A11110000001E");
const QString kB = QStringLiteral("00008110-000B22220000002E");

using Screenshots = ConnectFixture;

TEST_F(Screenshots, ConnectScreenStagesInBothLanguagesAndThemes) {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVANE_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    makePhone(kA, "Sara's iPhone", {"--folders", "3", "--photos", "36", "--videos", "6"});
    makePhone(kB, "Work phone");
    knob(kB, "attached", "0");
    ASSERT_NO_FATAL_FAILURE(launch(allTools()));
    window_->resize(1280, 820);

    auto shoot = [&](const QString& name) {
        settle();
        QTest::qWait(600);  // theme blend, pill pulse and the rings' first frames
        const QImage image = window_->grabWindow();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(dir + "/" + name + ".png")) << name.toStdString();
    };

    for (const char* language : {"fa", "en"}) {
        for (const auto mode : {SettingsProvider::ThemeMode::Light, SettingsProvider::ThemeMode::Dark}) {
            Localization::instance()->setLanguage(QString::fromLatin1(language));
            waitFor(SettingsProvider::instance()->setThemeMode(mode));
            const QString suffix = QString::fromLatin1(language) + "-" + SettingsProvider::themeModeName(mode);

            knob(kA, "attached", "0");
            ASSERT_NO_FATAL_FAILURE(poll());
            ASSERT_EQ(device_->stageName(), "noDevice");
            shoot("connect-noDevice-" + suffix);

            knob(kA, "attached", "1");
            knob(kA, "paired", "0");
            knob(kA, "trust", "pending");
            ASSERT_NO_FATAL_FAILURE(poll());
            ASSERT_EQ(device_->stageName(), "trustRequired");
            shoot("connect-trustRequired-" + suffix);

            knob(kA, "trust", "trusted");
            waitFor(device_->pair());
            ASSERT_EQ(device_->stageName(), "paired");
            shoot("connect-paired-" + suffix);

            // A slow phone keeps the scan running long enough to be seen;
            // moving the session's clock lets its progress through.
            knob(kA, "delay_ms.afcclient", "1500");
            auto open = device_->openLibrary();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    clock_.advance(std::chrono::milliseconds(200));
                    return device_->scanCount() > 0;
                },
                30000));
            ASSERT_EQ(device_->stageName(), "loadingLibrary");
            shoot("connect-loadingLibrary-" + suffix);
            // Ends the open early; the session walks back to paired.
            waitFor(device_->disconnect());
            waitFor(std::move(open));
            sim_.set(kA, "delay_ms.afcclient", "0");
            ASSERT_NO_FATAL_FAILURE(settleSession());
        }
    }

    // The smallest window: the cards one above the other, and the device
    // picker once a second phone is attached.
    window_->resize(960, 640);
    knob(kB, "attached", "1");
    ASSERT_NO_FATAL_FAILURE(poll());
    ASSERT_EQ(device_->stageName(), "paired");
    for (const char* language : {"fa", "en"}) {
        Localization::instance()->setLanguage(QString::fromLatin1(language));
        shoot("connect-paired-narrow-" + QString::fromLatin1(language) + "-dark");
        QObject* flick = find("connectFlick");
        ASSERT_NE(flick, nullptr);
        flick->setProperty("contentY", flick->property("contentHeight").toReal() - flick->property("height").toReal());
        shoot("connect-paired-narrow-cards-" + QString::fromLatin1(language) + "-dark");
        flick->setProperty("contentY", 0);
    }
}

}  // namespace
}  // namespace corvane
