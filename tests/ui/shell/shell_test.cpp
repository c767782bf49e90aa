/*
 * Checks how the shell's sidebar, pages and toggles follow the device session, the library and the
 * settings. Tests push state in through DeviceProviderTestAccess, change section with go(), and
 * read the result from QML properties of objects found by name. Navigation takes effect within the
 * call, while the fallback after a lost device needs a turn of the event loop, so where settle()
 * stands in a test is part of what it checks. Each test starts the application anew with an empty
 * settings folder.
 */
#include "shell_fixture.h"

#include "core/utils/format.h"
#include "models/library_filters.h"

#include <QQmlComponent>

namespace corvane {
namespace {

// Object names of the sidebar entries that need an open library. Without the nav_ prefix they are
// the section names that go() takes.
const QStringList kLibraryEntries = {"nav_photos", "nav_videos", "nav_favorites", "nav_hidden", "nav_albums"};

using Shell = ShellFixture;

TEST_F(Shell, StartsOnDeviceWithLibraryEntriesDisabledAndWithoutCounts) {
    EXPECT_EQ(section(), "device");
    EXPECT_EQ(find("pages")->property("shownSection").toString(), "device");
    EXPECT_TRUE(find("nav_device")->property("enabled").toBool());
    for (const QString& name : kLibraryEntries) {
        SCOPED_TRACE(name.toStdString());
        QObject* entry = find(name);
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->property("enabled").toBool());
        // An empty text stands for no count at all, which differs from a count of zero.
        EXPECT_EQ(entry->property("countText").toString(), "");
        EXPECT_FALSE(entry->property("attention").toBool());
    }
    EXPECT_EQ(find("nav_transfers")->property("countText").toString(), "");
    // A first start with nothing saved comes up in Persian, mirrored.
    EXPECT_EQ(Localization::instance()->language(), "fa");
    // The second argument of Fmt::digits asks for Persian digits, so the version must follow the
    // start language.
    EXPECT_TRUE(find("wordmarkSubtitle")->property("text").toString().contains(Fmt::digits("1.0.0", true)));
}

TEST_F(Shell, ReadyStageEnablesLibraryEntriesWithPersianCounts) {
    // Three items: a favourite photo, a video and a plain photo. The favourite flag shows below
    // that the count depends on the database and not on the flag alone.
    DeviceProviderTestAccess::setLibrary(*device_, {item("/DCIM/100APPLE/IMG_1.JPG", MediaType::photo, true),
                                                    item("/DCIM/100APPLE/IMG_2.MOV", MediaType::video),
                                                    item("/DCIM/100APPLE/IMG_3.HEIC", MediaType::photo)});
    DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
    settle();
    for (const QString& name : kLibraryEntries)
        EXPECT_TRUE(find(name)->property("enabled").toBool()) << name.toStdString();
    // The photos entry counts the whole library, the video included, hence 3 and not 2.
    EXPECT_EQ(find("nav_photos")->property("countText").toString(), Fmt::number(3, true));
    EXPECT_EQ(find("nav_videos")->property("countText").toString(), Fmt::number(1, true));
    // Without a Photos database the database counts stay off and the hidden
    // entry asks for attention.
    EXPECT_EQ(find("nav_favorites")->property("countText").toString(), "");
    EXPECT_EQ(find("nav_albums")->property("countText").toString(), "");
    EXPECT_TRUE(find("nav_hidden")->property("attention").toBool());
    EXPECT_EQ(find("deviceCardSubtitle")->property("text").toString(),
              Localization::instance()->translate("connect.paired"));

    auto db = std::make_shared<PhotoDatabase>();
    Album album;
    album.id = 7;
    // Asset keys have no leading slash, unlike item paths: this one matches the item at
    // /DCIM/100APPLE/IMG_1.JPG.
    album.assetKeys = {"DCIM/100APPLE/IMG_1.JPG"};
    Album empty;
    empty.id = 8;
    // No item has this key, so the album has nothing to show and must be left out of the count.
    empty.assetKeys = {"DCIM/100APPLE/GONE.JPG"};
    db->albums = {album, empty};
    // The items stay the same and just the database is added, so the changes below come from it
    // alone.
    DeviceProviderTestAccess::setLibrary(*device_, device_->items(), db);
    settle();
    EXPECT_EQ(find("nav_favorites")->property("countText").toString(), Fmt::number(1, true));
    // Two albums are in the database, but one of them matches no item, which leaves 1.
    EXPECT_EQ(find("nav_albums")->property("countText").toString(), Fmt::number(1, true));
    EXPECT_FALSE(find("nav_hidden")->property("attention").toBool());
}

// In the smallest window the entries do not all fit: they scroll with a
// bar in sight, and the one chosen is scrolled into sight.
TEST_F(Shell, ShortWindowScrollsTheEntriesToTheSelectedOne) {
    DeviceProviderTestAccess::setLibrary(*device_, {item("/DCIM/100APPLE/IMG_1.JPG", MediaType::photo)});
    DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
    // The resize has to be followed by settle(), since the overflow is known once the sidebar is
    // laid out again.
    window_->resize(960, 620);
    settle();
    auto* entries = qobject_cast<QQuickItem*>(find("sidebarEntries"));
    ASSERT_NE(entries, nullptr);
    ASSERT_TRUE(entries->property("overflows").toBool()) << "the case needs entries that do not fit";
    EXPECT_TRUE(find("sidebarScrollBar")->property("visible").toBool());
    // Maps the entry's box into the list's coordinates and requires all of it to fit, with half a
    // pixel to spare for fractional positions. In a list 400 high, an entry from 380 to 420 is not
    // in sight.
    auto inSight = [&](const char* name) {
        auto* entry = qobject_cast<QQuickItem*>(find(name));
        const QRectF box = entry->mapRectToItem(entries, QRectF(0, 0, entry->width(), entry->height()));
        return box.top() >= -0.5 && box.bottom() <= entries->height() + 0.5;
    };
    // The last entries start out below the edge; otherwise the wait after go() would prove
    // nothing.
    EXPECT_FALSE(inSight("nav_transfers"));
    go("transfers");
    // Scrolling may take several frames, so the position is polled instead of read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inSight("nav_transfers"); }, 5000));
    // Going back to the first entry checks the upward direction too.
    go("device");
    EXPECT_TRUE(QTest::qWaitFor([&] { return inSight("nav_device"); }, 5000));
    window_->resize(1280, 820);
    settle();
    EXPECT_FALSE(entries->property("overflows").toBool());
    EXPECT_FALSE(find("sidebarScrollBar")->property("visible").toBool());
}

TEST_F(Shell, LeavingReadyFallsBackToDeviceOnTheNextFrameOnlyFromLibrarySections) {
    struct Case {
        QString section;
        QString after;
    };
    // The five library sections must give way to the device section, while the other three stay
    // where they are.
    const Case cases[] = {{"photos", "device"},       {"videos", "device"},   {"favorites", "device"},
                          {"hidden", "device"},       {"albums", "device"},   {"transfers", "transfers"},
                          {"settings", "settings"},   {"about", "about"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section.toStdString());
        // The previous round ended without a device, and library sections can be entered again
        // once the stage is ready.
        DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
        go(c.section);
        settle();
        ASSERT_EQ(section(), c.section);
        DeviceProviderTestAccess::setStage(*device_, ConnectionStage::noDevice);
        EXPECT_EQ(section(), c.section);  // not within the same frame
        settle();
        EXPECT_EQ(section(), c.after);
        // The section property and the page on screen are separate, so both must have moved.
        EXPECT_EQ(find("pages")->property("shownSection").toString(), c.after);
    }
}

TEST_F(Shell, RescanningKeepsTheGalleryAndTheLibraryEntries) {
    DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
    go("videos");
    settle();
    // The flag goes up before the stage changes. In the other order the shell would see a library
    // being loaded without a rescan, which is the state that leads back to the device section.
    DeviceProviderTestAccess::setRefreshingLibrary(*device_, true);
    DeviceProviderTestAccess::setStage(*device_, ConnectionStage::loadingLibrary);
    settle();
    EXPECT_EQ(section(), "videos");
    EXPECT_TRUE(find("nav_photos")->property("enabled").toBool());
    // The stage is still loadingLibrary; with the flag gone, that alone ends the gallery's stay.
    DeviceProviderTestAccess::setRefreshingLibrary(*device_, false);
    settle();
    EXPECT_EQ(section(), "device");
}

TEST_F(Shell, GallerySectionsSetTheScopeAndOtherSectionsKeepIt) {
    DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
    go("favorites");
    // Read without settle(): the scope must be set by the time go() returns.
    EXPECT_EQ(library_->scope(), LibraryScope::favorites);
    go("device");
    EXPECT_EQ(library_->scope(), LibraryScope::favorites);
    go("hidden");
    EXPECT_EQ(library_->scope(), LibraryScope::hidden);
    go("albums");
    // Albums has no scope of its own, so the hidden scope from the step before remains.
    EXPECT_EQ(library_->scope(), LibraryScope::hidden);
    go("photos");
    EXPECT_EQ(library_->scope(), LibraryScope::all);

    // Opening an album leads to the photos section, narrowed to that album, and marks the photos
    // entry as selected.
    QMetaObject::invokeMethod(shell_, "_openAlbum", Q_ARG(QVariant, 7));
    settle();
    EXPECT_EQ(section(), "photos");
    EXPECT_EQ(library_->scope(), LibraryScope::album);
    EXPECT_EQ(library_->albumId(), std::optional<qint64>(7));
    EXPECT_TRUE(find("nav_photos")->property("selected").toBool());
    EXPECT_EQ(find("pages")->property("shownSection").toString(), "photos");
    // The section is already photos, yet choosing it again must still drop the album and return to
    // the full library.
    go("photos");
    EXPECT_EQ(library_->scope(), LibraryScope::all);
    EXPECT_EQ(library_->albumId(), std::nullopt);
}

TEST_F(Shell, EachPageBuildsOnlyItsOwnScreen) {
    DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
    // The connect screen belongs to the start page; finding it first gives its later absence a
    // meaning.
    ASSERT_NE(find("connectScreen"), nullptr);
    for (const QString& target : {QStringLiteral("settings"), QStringLiteral("transfers")}) {
        SCOPED_TRACE(target.toStdString());
        go(target);
        // The outgoing page is destroyed once it has faded out.
        ASSERT_TRUE(QTest::qWaitFor([this] { return find("connectScreen") == nullptr; }, 3000));
        // In the second round the connect screen is already gone, so the wait ends at once and
        // this check carries the round.
        EXPECT_NE(find("page_" + target), nullptr);
    }
}

TEST_F(Shell, LanguageToggleReadsTheOtherLanguageAndSwitches) {
    QObject* toggle = find("languageToggle");
    ASSERT_NE(toggle, nullptr);
    // The label names the language a press would switch to, not the current one: EN while Persian
    // is active.
    EXPECT_EQ(toggle->property("label").toString(), "EN");
    const QJSValue action = toggle->property("action").value<QJSValue>();
    ASSERT_TRUE(action.isCallable());
    // Calls the function behind the button directly, so no click or focus is involved.
    QJSValue(action).call();
    EXPECT_EQ(Localization::instance()->language(), "en");
    EXPECT_EQ(toggle->property("label").toString(), QString::fromUtf8("فا"));
    EXPECT_EQ(find("wordmarkSubtitle")->property("text").toString(), "Version 1.0.0");
    // The same function value switches back, so it must look at the current language when it is
    // called.
    QJSValue(action).call();
    EXPECT_EQ(Localization::instance()->language(), "fa");
}

TEST_F(Shell, ThemeToggleWritesTheOppositeMode) {
    QObject* toggle = find("themeToggle");
    ASSERT_NE(toggle, nullptr);
    const QString before = toggle->property("label").toString();
    QJSValue(toggle->property("action").value<QJSValue>()).call();
    // The new label may come after the call returns, so it is polled for up to two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->property("label").toString() != before; }, 2000));
    // The settings folder started empty, so this value can only come from the toggle's own write.
    EXPECT_EQ(QSettings().value("theme_mode").toString(), "dark");
}

}  // namespace
}  // namespace corvane
