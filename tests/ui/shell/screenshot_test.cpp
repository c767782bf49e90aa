// Look-and-feel screenshots of the shell in both languages and themes; runs
// only when CORVANE_SCREENSHOT_DIR names a folder (scripts/screenshots runs
// it under Xvfb on the normal X11 platform, so that effects render).
#include "test_paths.h"
#include "shell_fixture.h"

#include "core/theme/app_theme.h"
#include "providers/settings_provider.h"

#include <QDir>
#include <QQmlComponent>

#include <qcorotask.h>

namespace corvane {
namespace {

// The shell as a user sees it: the device session runs, so the tools card
// shows the machine's tools.
class Screenshots : public ShellFixture {
protected:
    // SetUp then leaves the provider's frameSwapped connection in place, and the session starts
    // after the first frame.
    bool runsDeviceSession() const override { return true; }
};

// Takes three pictures for each pair of language and theme, twelve in all: the start page, a
// filled library and the controls gallery.
TEST_F(Screenshots, ShellInBothLanguagesAndThemes) {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVANE_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    window_->resize(1280, 820);

    QList<MediaItemPtr> items;
    // The remainders spread the flags over the items: 184 videos, 117 favourites and 25 hidden.
    // Item 0 is all three, and item 77 is a video and a favourite.
    for (int i = 0; i < 1284; ++i)
        items << item(QStringLiteral("/DCIM/100APPLE/IMG_%1.HEIC").arg(i),
                      i % 7 == 0 ? MediaType::video : MediaType::photo, i % 11 == 0, i % 53 == 0);
    auto db = std::make_shared<PhotoDatabase>();
    Album album;
    album.id = 1;
    // The key comes from an item in the list, so the album refers to something the library really
    // holds.
    album.assetKeys = {items.first()->dbKey()};
    db->albums = {album, album, album};

    // The gallery is read from the source tree at run time and compiled once; each round creates a
    // new page from it.
    QQmlComponent gallery(engine_.get(), QUrl::fromLocalFile(QStringLiteral(CORVANE_SOURCE_DIR) +
                                                             "/tests/ui/shell/ControlsGallery.qml"));
    ASSERT_TRUE(gallery.isReady()) << gallery.errorString().toStdString();

    auto shoot = [&](const QString& name) {
        settle();
        QTest::qWait(450);  // theme blend and section cross-fade
        const QImage image = window_->grabWindow();
        // An ASSERT in this lambda leaves just the lambda, so a failed picture is recorded and the
        // loop goes on.
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(dir + "/" + name + ".png")) << name.toStdString();
    };

    for (const char* language : {"fa", "en"}) {
        for (const auto mode : {SettingsProvider::ThemeMode::Light, SettingsProvider::ThemeMode::Dark}) {
            Localization::instance()->setLanguage(QString::fromLatin1(language));
            QCoro::waitFor(SettingsProvider::instance()->setThemeMode(mode));
            const QString suffix = QString::fromLatin1(language) + "-" + SettingsProvider::themeModeName(mode);

            // The previous round ended with a full library and the ready stage, so both are reset
            // before the start page is shown.
            DeviceProviderTestAccess::setLibrary(*device_, {});
            DeviceProviderTestAccess::setStage(*device_, ConnectionStage::searching);
            go("device");
            shoot("shell-start-" + suffix);

            DeviceProviderTestAccess::setLibrary(*device_, items, db);
            DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
            go("favorites");
            shoot("shell-ready-" + suffix);

            go("about");
            auto* content = qobject_cast<QQuickItem*>(find("content"));
            ASSERT_NE(content, nullptr);
            auto* page = qobject_cast<QQuickItem*>(gallery.create());
            ASSERT_NE(page, nullptr);
            // The page is laid over the about section inside content, with a z of 10 to cover it.
            // This does not pass ownership.
            page->setParentItem(content);
            page->setSize(content->size());
            page->setZ(10);
            QMetaObject::invokeMethod(find("windowRoot"), "forceActiveFocus");
            shoot("controls-" + suffix);
            // Left alive, the page would stay on top of content and cover the next round's
            // pictures.
            delete page;
        }
    }
}

}  // namespace
}  // namespace corvane
