// The settings screen against the real settings store and device session.
#include "settings_fixture.h"

#include "core/platform/paths.h"
#include "core/platform/scratch_dir.h"
#include "core/utils/format.h"
#include "services/thumbnail_service.h"
#include "support/fake_afc_backend.h"
#include "support/scoped_env.h"
#include "support/wait_for.h"
#include "ui/controls/thumb_memo.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QQmlComponent>

#include <functional>

namespace corvane {
namespace {

using SettingsScreen = SettingsFixture;

// A copy of the preferences file read by a new store: what the screen wrote
// is on disk, not only in this process's memory.
std::unique_ptr<SettingsProvider> rereadFromDisk(const QString& copyPath, std::unique_ptr<QSettings>& store) {
    // QFile::copy refuses to replace an existing file, and callers pass the same copy path again
    // and again.
    QFile::remove(copyPath);
    EXPECT_TRUE(QFile::copy(QSettings().fileName(), copyPath));
    // The provider gets a bare pointer, so the store is handed to the caller, who must keep it at
    // least as long as the provider. A further call with the same store variable destroys the
    // earlier store; the tests use each provider only within one expression, so none is left then.
    store = std::make_unique<QSettings>(copyPath, QSettings::IniFormat);
    return std::make_unique<SettingsProvider>(store.get());
}

// The three rows go through the same cycle: unset, chosen, cancelled, cleared. Each row ends as it
// began.
TEST_F(SettingsScreen, FolderRowsShowNotSetWithoutAClearButtonAndStoreWhatTheChooserGives) {
    struct Case {
        const char* row;
        std::function<QString()> stored;
    };
    // An unset folder reads as an empty string here, so the stored value can be compared the same
    // way in both states.
    const Case cases[] = {
        {"destinationRow", [this] { return settings_->destinationDir().value_or(""); }},
        {"backupDirRow", [this] { return settings_->backupDir().value_or(""); }},
        {"customBinDirRow", [this] { return settings_->customBinDir().value_or(""); }},
    };
    corvane::ScratchDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_TRUE(c.stored().isEmpty());
        EXPECT_EQ(rowSubtitle(c.row), "Not set");
        EXPECT_FALSE(itemIn(c.row, "pathClear")->isVisible());

        // Browse opens the chooser; its answer is stored at once.
        click(itemIn(c.row, "pathBrowse"));
        QObject* chooser = find("folderChooser");
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->property("title").toString(), findIn(find(c.row), "rowTitle")->property("text").toString());
        // The answer is put into the chooser object itself before accept is invoked, so no folder
        // has to be picked by hand in a dialog.
        chooser->setProperty("selectedFolder", QUrl::fromLocalFile(folder.path()));
        QMetaObject::invokeMethod(chooser, "accept");
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.stored() == folder.path(); }, 3000));
        settle();
        EXPECT_EQ(rowSubtitle(c.row), folder.path());
        ASSERT_TRUE(itemIn(c.row, "pathClear")->isVisible());

        // A cancelled chooser changes nothing.
        click(itemIn(c.row, "pathBrowse"));
        // This is the object found for the first browse: the row's second browse is expected to
        // use the same chooser.
        QMetaObject::invokeMethod(chooser, "reject");
        settle();
        EXPECT_EQ(c.stored(), folder.path());

        click(itemIn(c.row, "pathClear"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.stored() .isEmpty(); }, 3000));
        settle();
        EXPECT_EQ(rowSubtitle(c.row), "Not set");
        EXPECT_FALSE(itemIn(c.row, "pathClear")->isVisible());
    }
}

TEST_F(SettingsScreen, EverySwitchAndSegmentRoundTripsThroughTheSettingsFile) {
    // The getter is kept as a member pointer so that one case can read both the live provider and
    // the one reread from disk.
    struct Case {
        const char* row;
        bool (SettingsProvider::*read)() const;
    };
    const Case switches[] = {
        {"showHiddenRow", &SettingsProvider::showHiddenDefault},
        {"videoHwRow", &SettingsProvider::videoHardwareAcceleration},
        {"skipImportedRow", &SettingsProvider::skipImported},
        {"keepStructureRow", &SettingsProvider::keepStructure},
        {"convertHeicRow", &SettingsProvider::convertHeic},
        {"overwriteRow", &SettingsProvider::overwriteExisting},
        {"deleteAfterRow", &SettingsProvider::deleteAfterTransfer},
    };
    const QString copy = settingsDir_.path() + "/reread.ini";
    std::unique_ptr<QSettings> store;
    for (const Case& c : switches) {
        SCOPED_TRACE(c.row);
        // Expectations are relative to this value, so the test does not depend on which switches
        // are on by default.
        const bool before = (settings_->*c.read)();
        QQuickItem* toggle = itemIn(c.row, "rowSwitch");
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->property("checked").toBool(), before);
        click(toggle);
        EXPECT_EQ((settings_->*c.read)(), !before);
        EXPECT_EQ(toggle->property("checked").toBool(), !before);
        // Memory and the switch are checked first, then the file: a setting that changed only in
        // this process fails here.
        EXPECT_EQ((*rereadFromDisk(copy, store).*c.read)(), !before);
    }
    // The overwrite hint follows the switch.
    EXPECT_EQ(rowSubtitle("overwriteRow"), Localization::instance()->translate("transfer.overwrite_on_hint"));

    // System comes last on purpose. From a store that starts at System, as it is after a reset,
    // the clicks on 2, 1 and 0 each change the mode; with 0 first, that click would prove nothing.
    const struct {
        int segment;
        SettingsProvider::ThemeMode mode;
    } themes[] = {{2, SettingsProvider::ThemeMode::Dark},
                  {1, SettingsProvider::ThemeMode::Light},
                  {0, SettingsProvider::ThemeMode::System}};
    for (const auto& t : themes) {
        SCOPED_TRACE(t.segment);
        click(itemIn("themeSegments", QStringLiteral("segment_%1").arg(t.segment)));
        EXPECT_EQ(settings_->themeMode(), t.mode);
        EXPECT_EQ(rereadFromDisk(copy, store)->themeMode(), t.mode);
    }

    // The language goes to the localization layer, which stores it, and is
    // marked as chosen.
    EXPECT_FALSE(QSettings().contains(SettingsProvider::kLanguageChosenKey));
    // SetUp has already set English through the localization layer, and the key was still absent
    // just above. The mark therefore comes from choosing a language on the screen, not from
    // setting one.
    click(itemIn("languageSegments", "segment_0"));
    EXPECT_EQ(Localization::instance()->language(), "fa");
    EXPECT_TRUE(QSettings().value(SettingsProvider::kLanguageChosenKey).toBool());
    EXPECT_EQ(find("languageSegments")->property("selected").toString(), "fa");
}

// Follows the tool rows through three states: a custom folder lacking one tool, the same folder
// once the tool is added, and no custom folder. The tools are stub scripts that exit with 0.
TEST_F(SettingsScreen, ToolRowsFollowTheSessionAfterTheFolderChangesOrARefresh) {
    // Only the custom folder holds tools: no system folder on PATH.
    corvane::ScratchDir empty;
    corvane::ScratchDir tools;
    ASSERT_TRUE(empty.isValid() && tools.isValid());
    test::ScopedEnv env;
    // Tools installed on the machine running the test must not be found through PATH, or afcclient
    // could not show as missing below.
    env.set("PATH", empty.path().toUtf8());
    const auto addTool = [&](const QString& name) {
        QFile file(tools.path() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.close();
        // A file created by opening it for writing is not executable on Linux, so the owner's
        // execute bit is added to the permissions it got.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    };
    // afcclient is left out so that its row starts as missing and can be seen to change later.
    for (const char* name : {"idevice_id", "ideviceinfo", "idevicepair", "idevicebackup2", "ifuse"})
        addTool(QString::fromLatin1(name));

    // Looks the row up anew on each call, so a wait sees the current row even if the list was
    // rebuilt meanwhile.
    const auto pill = [this](const char* tool) {
        return findIn(find(QStringLiteral("toolRow_") + tool), "toolPill")->property("label").toString();
    };
    const auto hint = [this] { return findIn(find("toolsGroup"), "groupHint")->property("text").toString(); };
    const QString ifuseHint = Localization::instance()->translate("settings.tools_ifuse_hint");

    test::waitFor(settings_->setCustomBinDir(tools.path()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pill("idevice_id") == "Custom tools folder"; }, 5000));
    EXPECT_EQ(rowSubtitle("toolRow_idevicebackup2"), tools.path() + "/idevicebackup2");
    EXPECT_EQ(pill("ifuse"), "Custom tools folder");
    EXPECT_EQ(pill("afcclient"), "Missing");
    EXPECT_EQ(rowSubtitle("toolRow_afcclient"), "");
    // The ifuse hint closes the group's text while ifuse is there and afcclient is not; it goes
    // once afcclient is found.
    EXPECT_TRUE(hint().endsWith(ifuseHint)) << hint().toStdString();

    // A tool added later shows after the refresh button.
    addTool("afcclient");
    click(quick("refreshToolsButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pill("afcclient") == "Custom tools folder"; }, 5000));
    EXPECT_FALSE(hint().contains(ifuseHint));

    // Clearing the folder: the session looks again and the rows follow.
    click(itemIn("customBinDirRow", "pathClear"));
    EXPECT_EQ(settings_->customBinDir(), std::nullopt);
    // What a tool shows without the custom folder depends on the machine, so the checks only say
    // what must be gone: the custom label here, and paths in that folder below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pill("idevice_id") != "Custom tools folder"; }, 5000));
    for (const char* name : {"idevice_id", "ideviceinfo", "idevicepair", "idevicebackup2", "afcclient", "ifuse"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(rowSubtitle(QStringLiteral("toolRow_") + name).startsWith(tools.path()));
    }
}

TEST_F(SettingsScreen, ResetAsksFirstAndNeverTouchesTheLanguage) {
    enum class Answer { cancel, escape, accept };
    const struct {
        const char* name;
        Answer answer;
    } cases[] = {{"cancel button", Answer::cancel}, {"escape", Answer::escape}, {"reset button", Answer::accept}};
    QObject* toasts = find("toastHost");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew in each round, to values unlike the ones a reset leaves (HEIC conversion off,
        // theme System, no destination). Both a reset and a refusal to reset can then be told from
        // the values.
        test::waitFor(settings_->setConvertHeic(true));
        test::waitFor(settings_->setThemeMode(SettingsProvider::ThemeMode::Dark));
        test::waitFor(settings_->setDestinationDir(QStringLiteral("/srv/photos")));
        // The serial is compared with its value before the click, so toasts of earlier rounds do
        // not count: a reset must add exactly one, the other answers none.
        const int toastsBefore = toasts->property("serial").toInt();

        click(quick("resetButton"));
        QObject* dialog = nullptr;
        // The condition also stores the dialog it finds. The pointer is good only until the dialog
        // closes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = find("confirmDialog")) != nullptr; }, 3000));
        EXPECT_EQ(dialog->property("title").toString(), "Reset");
        // Clicked once its entry is over (opened): the buttons are then
        // where they stay.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 3000));
        switch (c.answer) {
        case Answer::cancel: click(quick("confirmCancel")); break;
        case Answer::escape: QTest::keyClick(window_, Qt::Key_Escape); break;
        case Answer::accept: click(quick("confirmAccept")); break;
        }
        // The old dialog must be gone before the next round, which would otherwise find it by the
        // same name and take it for the new one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("confirmDialog") == nullptr; }, 10000));
        settle();

        const bool reset = c.answer == Answer::accept;
        EXPECT_EQ(settings_->convertHeic(), !reset);
        EXPECT_EQ(settings_->themeMode(), reset ? SettingsProvider::ThemeMode::System : SettingsProvider::ThemeMode::Dark);
        EXPECT_EQ(settings_->destinationDir(), reset ? std::nullopt : std::optional<QString>("/srv/photos"));
        EXPECT_EQ(toasts->property("serial").toInt(), toastsBefore + (reset ? 1 : 0));
        EXPECT_EQ(Localization::instance()->language(), "en");
        EXPECT_EQ(rowSubtitle("destinationRow"), reset ? "Not set" : "/srv/photos");
    }
}

// Qt Quick keeps a decoded image for its URL after no item shows it; once
// the cache is cleared, a deleted file at that URL no longer shows.
TEST_F(SettingsScreen, ClearingTheImageCacheForgetsDecodedFiles) {
    // Loads the same URL three times: with the file there, with the file deleted, and after the
    // cache is cleared. Only the last load may fail.
    corvane::ScratchDir dir;
    const QString file = dir.path() + "/thumb.png";
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file));

    QQmlComponent component(engine_.get());
    component.setData("import QtQuick\nImage { asynchronous: true }", QUrl("file:///image_cache_test.qml"));
    const auto load = [&] {
        // The image is destroyed when load returns, so between two loads no item holds the picture
        // and only Qt's cache can supply it.
        std::unique_ptr<QObject> image(component.createWithInitialProperties(
            {{"source", QUrl::fromLocalFile(file)}, {"parent", QVariant::fromValue(window_->contentItem())}}));
        // Loading is asynchronous, so the wait takes either final state, ready or error; a failed
        // load ends it at once instead of running into the timeout.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return image->property("status").toInt() == 1 || image->property("status").toInt() == 3; }, 3000));
        return image->property("status").toInt();  // 1 ready, 3 error
    };
    ASSERT_EQ(load(), 1);
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(load(), 1) << "the decoded image is kept";
    eval("ImageCache.clear()");
    EXPECT_EQ(load(), 3);
}

// Encodes a plain picture in memory, to serve as the content of a photo on the simulated phone.
QByteArray jpeg(QColor colour) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    return bytes;
}

// Clearing the thumbnail cache while a library is open: the screen shows the
// new size, and thumbnails asked for afterwards come from the phone again
// instead of from anything kept in memory.
TEST_F(SettingsScreen, ClearingWithALibraryOpenShowsTheSmallerSizeAndTilesAreMadeAgainFromThePhone) {
    corvane::ScratchDir cache;
    ASSERT_TRUE(cache.isValid());
    test::ScopedEnv env;
    // Moves the cache to a scratch folder before the thumbnail service is made, so sizes start
    // from an empty cache.
    env.set("XDG_CACHE_HOME", cache.path().toUtf8());

    test::FakeAfcBackend phone;
    QList<MediaItemPtr> items;
    for (int i = 1; i <= 3; ++i) {
        const QString path = QStringLiteral("/DCIM/100APPLE/IMG_000%1.JPG").arg(i);
        // The hues are 90, 180 and 270, so the three photos differ in content and not only in
        // name.
        phone.files.insert(path, jpeg(QColor::fromHsv(i * 90, 200, 200)));
        items << item(path, MediaType::photo);
    }
    auto thumbs = std::make_shared<ThumbnailService>(QStringLiteral("cache-test"));
    thumbs->setBackend(&phone);
    DeviceProviderTestAccess::setThumbs(*device_, thumbs);
    // The memo is shared by the whole process; thumbnails left in it by an earlier test could be
    // shown without a fetch.
    ThumbMemo::instance().clear();

    // Opens the gallery and returns once its three thumbnails are decoded, so the fetches behind
    // them have been made when the caller counts.
    const auto showGallery = [&] {
        go("photos");
        EXPECT_TRUE(QTest::qWaitFor([this] { return find("galleryScreen") && !find("settingsScreen"); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                QObject* screen = find("galleryScreen");
                int ready = 0;
                // Walks the visual children, because items made by a view need not be QObject
                // children of the screen. It is a std::function so that it can call itself.
                std::function<void(QObject*)> walk = [&](QObject* node) {
                    if (node->objectName() == "thumbImage" && node->property("status").toInt() == 1)
                        ++ready;
                    if (auto* it = qobject_cast<QQuickItem*>(node))
                        for (QQuickItem* child : it->childItems())
                            walk(child);
                };
                if (screen)
                    walk(screen);
                return ready == 3;
            },
            10000));
    };
    const auto cacheText = [this] { return rowSubtitle("cacheRow"); };
    const QString loading = Localization::instance()->translate("common.loading");
    const auto sizeText = [](qint64 bytes) {
        return Localization::instance()->translate("settings.cache_size", {{"size", Fmt::bytes(bytes, false)}});
    };

    DeviceProviderTestAccess::setLibrary(*device_, items);
    DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
    showGallery();
    // The fake phone's owners list serves as the count of fetches. It is compared before and after
    // clearing, so a thumbnail fetched more than once does no harm.
    const qsizetype fetched = phone.owners.size();
    EXPECT_GE(fetched, 3);

    openSettings();
    // The row says it is loading until the size is known, and that text would pass the check
    // against size zero below without proving anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cacheText() != loading; }, 5000));
    EXPECT_NE(cacheText(), sizeText(0));

    QObject* toasts = find("toastHost");
    const int toastsBefore = toasts->property("serial").toInt();
    click(quick("clearCacheButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cacheText() == sizeText(0); }, 5000)) << cacheText().toStdString();
    EXPECT_EQ(toasts->property("serial").toInt(), toastsBefore + 1);
    // Both the copies in memory and those on disk must be gone; either could supply a thumbnail
    // without asking the phone.
    EXPECT_EQ(ThumbMemo::instance().size(), 0);
    EXPECT_FALSE(QDir(Paths::cacheDir() + "/thumbs").exists());

    // Back on the gallery every thumbnail is fetched from the phone again.
    showGallery();
    // One new fetch at least for each of the three photos: with 3 fetches before, 6 or more now.
    EXPECT_GE(phone.owners.size(), fetched + 3);

    // The device is the fixture's and outlives this function, while its service points to the fake
    // phone on this stack. The service is taken away before the phone is destroyed.
    DeviceProviderTestAccess::setThumbs(*device_, nullptr);
}

}  // namespace
}  // namespace corvane
