// Look-and-feel screenshots of the albums screen (cards with covers and
// placeholders, and the empty state) in both languages and themes at the
// smallest window; runs only when CORVANE_SCREENSHOT_DIR names a folder (see
// scripts/screenshots).
#include "ui/gallery/gallery_fixture.h"

#include "providers/settings_provider.h"
#include "support/wait_for.h"

#include <QFile>
#include <QImage>
#include <QPainter>

namespace corvane {
namespace {

using Screenshots = GalleryFixture;

// Writes eight pictures: two languages times two themes, each with the albums and with the empty
// state.
TEST_F(Screenshots, AlbumsInBothLanguagesAndThemes) {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVANE_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    window_->resize(960, 620);

    // Eight items, each with a thumbnail of its own colour in the cache.
    QList<MediaItemPtr> items;
    // Remembers the files put into the thumbnail cache, so that just these are removed at the end.
    QStringList written;
    for (int i = 0; i < 8; ++i) {
        auto item = dated(QStringLiteral("IMG_%1.HEIC").arg(4100 + i), QDate(2024, 6, 1 + i));
        items << item;
        QImage image(512, 512, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 512, 512);
        // The hue wraps at 360 to stay in the range fromHsv accepts: for i = 7 the first colour
        // has hue 329 and the second 389 - 360 = 29.
        g.setColorAt(0, QColor::fromHsv((i * 47) % 360, 120, 230));
        g.setColorAt(1, QColor::fromHsv((i * 47 + 60) % 360, 180, 120));
        p.fillRect(image.rect(), g);
        // Painting must end before the image is saved, while the painter no longer holds it.
        p.end();
        // The name comes from the service's own key for the item's path, so the cards find this
        // picture instead of asking the phone for one.
        const QString file = thumbs_.cacheDir() + "/" + ThumbnailService::keyFor(item->path) + ".jpg";
        image.save(file, "JPEG", 85);
        written << file;
    }
    const auto key = [&](int i) { return items[i]->dbKey(); };
    auto db = std::make_shared<PhotoDatabase>();
    db->parsedAt = QDateTime(QDate(2024, 6, 20), QTime(18, 5));
    // Covers both ways to a cover, a chosen one (Trip, Selfies) and none chosen. IMG_9999 matches
    // no item and Empty Album has no members, so these two show placeholders.
    db->albums = {
        Album{-1, "Hidden", AlbumKind::hidden, {key(1)}, std::nullopt},
        Album{-2, "Favorites", AlbumKind::favorites, {key(2), key(3)}, std::nullopt},
        Album{-3, "Recently Deleted", AlbumKind::recentlyDeleted, {"DCIM/100APPLE/IMG_9999.HEIC"}, std::nullopt},
        Album{4, "Trip to Shiraz", AlbumKind::user, {key(4), key(5), key(6)}, key(5)},
        Album{5, "A very long album title that does not fit on one line", AlbumKind::user, {key(0)}, std::nullopt},
        Album{6, "Empty Album", AlbumKind::user, {}, std::nullopt},
        Album{7, "Selfies", AlbumKind::smart, {key(7)}, key(7)},
    };

    // The asserts leave only this lambda, so after a failed shot the next ones and the cleanup
    // still run.
    auto shoot = [&](const QString& name) {
        settle();
        QTest::qWait(700);
        const QImage image = window_->grabWindow();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(dir + "/" + name + ".png")) << name.toStdString();
    };

    for (const char* language : {"fa", "en"}) {
        for (const auto mode : {SettingsProvider::ThemeMode::Light, SettingsProvider::ThemeMode::Dark}) {
            Localization::instance()->setLanguage(QString::fromLatin1(language));
            // Changing the theme is an asynchronous task; it must finish before the picture is
            // taken.
            test::waitFor(SettingsProvider::instance()->setThemeMode(mode));
            const QString suffix = QString::fromLatin1(language) + "-" + SettingsProvider::themeModeName(mode);
            // Sets the database anew in each round, because the round before ended without one.
            DeviceProviderTestAccess::setLibrary(*device_, items, db);
            DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
            go("albums");
            shoot("albums-" + suffix);
            // The same items without a database bring up the empty state.
            DeviceProviderTestAccess::setLibrary(*device_, items);
            shoot("albums-empty-" + suffix);
        }
    }
    for (const QString& file : written)
        QFile::remove(file);
}

}  // namespace
}  // namespace corvane
