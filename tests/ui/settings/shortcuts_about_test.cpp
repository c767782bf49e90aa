// The keyboard shortcuts dialog, opened from the gallery, and the about
// screen's version and platform.
#include "settings_fixture.h"

#include "core/utils/format.h"

namespace corvane {
namespace {

using ShortcutsAndAbout = SettingsFixture;

TEST_F(ShortcutsAndAbout, TheGalleryButtonOpensOneRowPerShortcutWithThisPlatformsKeyNames) {
    // One photo and a ready connection are enough for the gallery to open with its shortcuts
    // button.
    DeviceProviderTestAccess::setLibrary(*device_, {item("/DCIM/100APPLE/IMG_0001.JPG", MediaType::photo)});
    DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
    go("photos");
    ASSERT_TRUE(QTest::qWaitFor([this] { return find("galleryScreen") && !find("settingsScreen"); }, 5000));
    settle();

    // In the order of the rows: entry i is compared with shortcutRow_i, so a new or moved shortcut
    // has to be entered at the same place here.
    const QStringList english = {"Click", "Ctrl + Click", "Shift + Click", "Ctrl + A",
                                 "Esc",   "Backspace / Delete", "← →",   "I"};
    const QString persianClick = QString::fromUtf8("کلیک");
    for (const char* language : {"en", "fa"}) {
        SCOPED_TRACE(language);
        Localization::instance()->setLanguage(QString::fromLatin1(language));
        click(quick("shortcutsButton"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("shortcutsDialog") != nullptr; }, 3000));
        settle();
        for (int i = 0; i < english.size(); ++i) {
            SCOPED_TRACE(i);
            QObject* row = find(QStringLiteral("shortcutRow_%1").arg(i));
            ASSERT_NE(row, nullptr);
            QString keys = findIn(row, "shortcutKeys")->property("text").toString();
            // U+200E, the left-to-right mark, is invisible and only steers how the keys are laid
            // out in right-to-left text, so it is dropped before comparing.
            keys.remove(QChar(0x200E));
            QString expected = english[i];
            // Only the word Click is translated: "Ctrl + Click" is expected with the Persian word
            // after the plus sign, while "Ctrl + A" stays as it is.
            if (QLatin1String(language) == "fa")
                expected.replace("Click", persianClick);
            EXPECT_EQ(keys, expected);
            EXPECT_FALSE(findIn(row, "shortcutAction")->property("text").toString().isEmpty());
        }
        QTest::qWait(250);  // the dialog's entry
        click(quick("shortcutsClose"));
        // Wait until the dialog is gone, or the next language's round could find this one and read
        // its rows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("shortcutsDialog") == nullptr; }, 10000));
    }
}

TEST_F(ShortcutsAndAbout, AboutShowsTheBuildsVersionAndTheRunningSystem) {
    go("about");
    ASSERT_TRUE(QTest::qWaitFor([this] { return find("aboutScreen") && !find("settingsScreen"); }, 5000));
    const QString version = QStringLiteral(CORVANE_VERSION);
    // The Persian version text is expected with its digits passed through Fmt::digits, while the
    // system's name stays in Latin letters. The platform text is fixed, so the test expects to run
    // on Linux.
    const struct {
        const char* language;
        QString version;
        QString platform;
    } cases[] = {
        {"en", "Version " + version, "Platform: Linux"},
        {"fa", QString::fromUtf8("نسخهٔ ") + Fmt::digits(version, true), QString::fromUtf8("سیستم‌عامل: Linux")},
    };
    // The about screen stays open while the language changes, so both pills must update in place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        Localization::instance()->setLanguage(QString::fromLatin1(c.language));
        settle();
        EXPECT_EQ(find("versionPill")->property("label").toString(), c.version);
        EXPECT_EQ(find("platformPill")->property("label").toString(), c.platform);
    }
}

}  // namespace
}  // namespace corvane
