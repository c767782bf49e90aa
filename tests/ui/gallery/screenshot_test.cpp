// Look-and-feel screenshots of the gallery in both languages and themes;
// runs only when CORVANE_SCREENSHOT_DIR names a folder (scripts/screenshots
// runs it under Xvfb on the normal X11 platform, so that effects render).
#include "gallery_fixture.h"

#include "models/photo_database.h"
#include "providers/settings_provider.h"
#include "support/wait_for.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQmlProperty>

namespace corvane {
namespace {

using Screenshots = GalleryFixture;

// A camera roll over three months with every kind of item, each with a
// thumbnail of its own colour in the service's cache.
QList<MediaItemPtr> roll(ThumbnailService& thumbs, QStringList& written) {
    QList<MediaItemPtr> items;
    for (int i = 0; i < 64; ++i) {
        const bool video = i % 7 == 3;
        const bool live = i % 5 == 1;
        const QString name = QStringLiteral("IMG_%1.%2").arg(4100 + i).arg(video ? "MOV" : i % 3 ? "HEIC" : "JPG");
        auto item = GalleryFixture::dated(name, QDate(2024, 6, 28).addDays(-i * 2),
                                          video ? MediaType::video : live ? MediaType::livePhoto : MediaType::photo);
        if (video && i % 2)
            item->duration = 7 + i * 3;
        item->favorite = i % 6 == 0;
        item->hidden = i % 11 == 4;
        items.append(item);

        QImage image(512, 512, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 512, 512);
        g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 120, 230));
        g.setColorAt(1, QColor::fromHsv((i * 37 + 60) % 360, 180, 120));
        p.fillRect(image.rect(), g);
        p.setBrush(QColor(255, 255, 255, 90));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(150 + (i * 53) % 220, 170 + (i * 29) % 160), 70, 70);
        p.end();
        const QString file = thumbs.cacheDir() + "/" + ThumbnailService::keyFor(item->path) + ".jpg";
        image.save(file, "JPEG", 85);
        written << file;
    }
    return items;
}

TEST_F(Screenshots, GalleryInBothLanguagesAndThemes) {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVANE_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    QStringList written;
    const QList<MediaItemPtr> items = roll(thumbs_, written);
    auto db = std::make_shared<PhotoDatabase>();
    DeviceProviderTestAccess::setLibrary(*device_, items, db);
    open(items);
    QMetaObject::invokeMethod(dialogs_.get(), "record", Q_ARG(QVariant, false));
    // Everything older than the newest twelve was imported before.
    QSet<QString> imported;
    for (int i = 12; i < items.size(); ++i)
        imported.insert(items[i]->path);
    library_->setImportedPaths(imported);

    auto shoot = [&](const QString& name) {
        settle();
        QTest::qWait(700);  // fades, thumbnails and the theme blend
        const QImage image = window_->grabWindow();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(dir + "/" + name + ".png")) << name.toStdString();
    };

    for (const QSize size : {QSize(1280, 820), QSize(960, 620)}) {
        window_->resize(size);
        const QString small = size.width() < 1000 ? "-small" : "";
        for (const char* language : {"fa", "en"}) {
            for (const auto mode : {SettingsProvider::ThemeMode::Light, SettingsProvider::ThemeMode::Dark}) {
                Localization::instance()->setLanguage(QString::fromLatin1(language));
                test::waitFor(SettingsProvider::instance()->setThemeMode(mode));
                const QString suffix =
                    QString::fromLatin1(language) + "-" + SettingsProvider::themeModeName(mode) + small;
                library_->clearSelection();
                shoot("gallery-grid-" + suffix);
                for (int i : {1, 2, 4})
                    library_->togglePath(items[i]->path);
                library_->setSelectionModeQuietly(true);
                shoot("gallery-selection-" + suffix);
                library_->clearSelection();
            }
        }
    }
    // The "not yet imported" filter at the smallest window, and the toolbar
    // in its narrow layout (below 620 pixels) beside a wide sidebar.
    window_->resize(960, 620);
    test::waitFor(SettingsProvider::instance()->setThemeMode(SettingsProvider::ThemeMode::Light));
    library_->setOnlyNew(true);
    for (const char* language : {"fa", "en"}) {
        Localization::instance()->setLanguage(QString::fromLatin1(language));
        shoot(QStringLiteral("gallery-only-new-%1-light-small").arg(language));
        // The screen's loader let go of its anchors and made 600 wide.
        auto* loader = qobject_cast<QQuickItem*>(find("galleryScreen"))->parentItem();
        ASSERT_NE(loader, nullptr);
        QQmlProperty fill(loader, "anchors.fill");
        const QVariant parent = fill.read();
        fill.write(QVariant::fromValue<QQuickItem*>(nullptr));
        loader->setWidth(600);
        shoot(QStringLiteral("gallery-narrow-%1-light").arg(language));
        fill.write(parent);
    }
    library_->setOnlyNew(false);
    // The smallest tiles: the marks beside the kind's badge.
    const double gridSize = SettingsProvider::instance()->gridSize();
    test::waitFor(SettingsProvider::instance()->setGridSize(100));
    for (const char* language : {"fa", "en"}) {
        Localization::instance()->setLanguage(QString::fromLatin1(language));
        settle();
        find("galleryGrid")->setProperty("contentY", 260);  // down to the imported items
        shoot(QStringLiteral("gallery-small-tiles-%1-light-small").arg(language));
        find("galleryGrid")->setProperty("contentY", 0);
    }
    test::waitFor(SettingsProvider::instance()->setGridSize(gridSize));
    window_->resize(1280, 820);

    // The date dialog in Persian.
    Localization::instance()->setLanguage("fa");
    test::waitFor(SettingsProvider::instance()->setThemeMode(SettingsProvider::ThemeMode::Light));
    click("dateChip");
    shoot("gallery-date-dialog-fa-light");
    QQuickItem* preset = qobject_cast<QQuickItem*>(findIn(find("dateRangeDialog"), "preset_30"));
    click(preset);
    click(qobject_cast<QQuickItem*>(findIn(find("dateRangeDialog"), "dateDone")));
    shoot("gallery-date-range-fa-light");
    library_->clearDateRange();

    // Without a photo library: the banner, and the Hidden section's invitation
    // (nothing is known to be hidden or a favourite then).
    for (const MediaItemPtr& item : items) {
        item->hidden = false;
        item->favorite = false;
    }
    DeviceProviderTestAccess::setLibrary(*device_, items, nullptr);
    for (const char* language : {"fa", "en"}) {
        Localization::instance()->setLanguage(QString::fromLatin1(language));
        go("photos");
        shoot(QStringLiteral("gallery-banner-%1-light").arg(language));
        go("hidden");
        shoot(QStringLiteral("gallery-empty-hidden-%1-light").arg(language));
        go("photos");
        library_->setQuery("nothing like this");
        shoot(QStringLiteral("gallery-empty-filter-%1-light").arg(language));
        library_->setQuery("");
    }
    DeviceProviderTestAccess::setLibrary(*device_, {}, nullptr);
    shoot("gallery-empty-library-en-light");
    for (const QString& file : written)
        QFile::remove(file);
}

}  // namespace
}  // namespace corvane
