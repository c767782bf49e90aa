// Look-and-feel screenshots of the preview (a photo with its panel, the
// photo zoomed, a clip playing, a clip that failed, a HEIC photo shown from
// its large preview, a live photo) in both languages and themes; runs only
// when CORVANE_SCREENSHOT_DIR names a folder (scripts/screenshots).
#include "video_fixture.h"

#include "models/photo_database.h"

namespace corvane {
namespace {

using Screenshots = Video;

// One dialog opening serves each pass of the three loops: 2 sizes by 2 languages by 2 themes make
// 8 passes. A pass at the large size saves 6 pictures and one at the small size 5, as the zoomed
// shot is left out there, so a full run writes 4 × 6 + 4 × 5 = 44 files.
TEST_F(Screenshots, PreviewInBothLanguagesAndThemes) {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    // The fixture's SetUp has already run by now, so a skipped test still pays for the phone and
    // the clips.
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVANE_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);

    // A photo with every detail on the phone, in two albums.
    const QString photoPath = QStringLiteral("/DCIM/100APPLE/IMG_8001.JPG");
    QFile photoFile(sim_->media(udid_) + photoPath);
    ASSERT_TRUE(photoFile.open(QIODevice::WriteOnly));
    photoFile.write(picture(QSize(1800, 1200), 190));
    photoFile.close();
    auto photo = GalleryFixture::dated("IMG_8001.JPG", QDate(2024, 3, 20));
    // Read after close, when the buffered bytes have reached the disk and count in the size.
    photo->size = photoFile.size();
    photo->width = 1800;
    photo->height = 1200;
    photo->latitude = 29.61031;
    photo->longitude = 52.53113;
    photo->favorite = true;
    // These ids must match albums put into db below, where their titles come from.
    photo->albumIds = {7, 9};
    auto video = clip(kClip);
    video->created = QDateTime(QDate(2024, 3, 21), QTime(18, 4));
    video->width = 320;
    video->height = 240;
    // The test puts no file at this path, which is what brings up the player's error view.
    auto missing = clip(QStringLiteral("/DCIM/100APPLE/IMG_0404.MOV"));
    missing->hidden = true;
    // A HEIC photo (shown from the large preview libvips makes of it) and a
    // live photo with its motion clip, as the Photos database describes them.
    const QString folder = sim_->media(udid_) + QStringLiteral("/DCIM/100APPLE/");
    {
        // The encoder reads from a file, so the JPEG goes to disk first and is removed once the
        // HEIC exists.
        QFile source(folder + "heic-source.jpg");
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        source.write(picture(QSize(2016, 1512), 30));
        source.close();
        const simtest::ToolRun enc = simtest::runProgram(
            "/usr/bin/heif-enc", {"-q", "70", folder + "heic-source.jpg", "-o", folder + "IMG_8002.HEIC"},
            QProcessEnvironment::systemEnvironment(), 60000);
        ASSERT_EQ(enc.exitCode, 0) << enc.err.toStdString();
        QFile::remove(folder + "heic-source.jpg");
    }
    auto heic = GalleryFixture::dated("IMG_8002.HEIC", QDate(2024, 3, 22));
    heic->size = QFileInfo(folder + "IMG_8002.HEIC").size();
    heic->width = 2016;
    heic->height = 1512;
    heic->duration = 0;  // what the Photos database gives a still
    heic->albumIds = {9};
    {
        // The block's end destroys the file object and so flushes it, before the size is read
        // below.
        QFile still(folder + "IMG_8003.JPG");
        ASSERT_TRUE(still.open(QIODevice::WriteOnly));
        still.write(picture(QSize(1512, 2016), 320));
    }
    auto live = GalleryFixture::dated("IMG_8003.JPG", QDate(2024, 3, 23), MediaType::livePhoto);
    live->size = QFileInfo(folder + "IMG_8003.JPG").size();
    live->width = 1512;
    live->height = 2016;
    live->duration = 2.4;
    live->pairedVideo = QStringLiteral("/DCIM/100APPLE/IMG_8003.MOV");
    // The order is the script of the shots: each press of the forward key below moves one item on,
    // from the photo to the clip, the missing clip, the HEIC and the live photo. An item added in
    // between shifts every later shot.
    const QList<MediaItemPtr> items{photo, video, missing, heic, live};
    auto db = std::make_shared<PhotoDatabase>();
    for (const auto& [id, title] : QList<QPair<qint64, QString>>{{7, "Shiraz"}, {9, "Spring 1403"}}) {
        Album album;
        album.id = id;
        album.title = title;
        db->albums << album;
    }
    open(items);
    DeviceProviderTestAccess::setLibrary(*device_, items, db);
    QStringList paths;
    for (const MediaItemPtr& it : items)
        paths << it->path;

    // A failed assertion in here leaves only the lambda: the test is marked as failed, but the
    // loops go on to the next picture.
    auto shoot = [&](const QString& name) {
        settle();
        QTest::qWait(400);
        const QImage image = window_->grabWindow();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(dir + "/" + name + ".png")) << name.toStdString();
    };

    for (const QSize size : {QSize(1280, 820), QSize(960, 620)}) {
        window_->resize(size);
        // 960 falls below 1000 and gets the "-small" ending, which keeps its files from
        // overwriting those of the 1280 pass.
        const bool small = size.width() < 1000;
        // English comes last, so a full run leaves the application in English, as the other
        // preview tests do.
        for (const char* language : {"fa", "en"}) {
            for (const auto mode : {SettingsProvider::ThemeMode::Light, SettingsProvider::ThemeMode::Dark}) {
                Localization::instance()->setLanguage(QString::fromLatin1(language));
                test::waitFor(SettingsProvider::instance()->setThemeMode(mode));
                const QString suffix = QString::fromLatin1(language) + "-" + SettingsProvider::themeModeName(mode) +
                                       (small ? "-small" : "");
                settle();

                ASSERT_NE(show(photo->path, paths), nullptr);
                // Status 1 is Image.Ready in Qt Quick; a grab before it could show an empty frame.
                ASSERT_TRUE(QTest::qWaitFor(
                    [this] { return part("previewPicture") && part("previewPicture")->property("status").toInt() == 1; },
                    10000));
                shoot("preview-photo-panel-" + suffix);
                if (!small) {
                    QQuickItem* mouse = part("previewMouse");
                    // The double click lands right of and above the middle, so the shot shows a
                    // zoom around an off-centre point.
                    QTest::mouseDClick(window_, Qt::LeftButton, Qt::NoModifier,
                                       mouse->mapToScene(QPointF(mouse->width() * 0.6, mouse->height() * 0.4)).toPoint());
                    key(Qt::Key_I);
                    shoot("preview-photo-zoomed-" + suffix);
                    // The panel's choice outlasts a move to another item, so it is turned on again
                    // here for the shots that follow.
                    key(Qt::Key_I);
                }
                // "Next" is the left arrow in right-to-left Persian.
                const Qt::Key next = QLatin1String(language) == QLatin1String("fa") ? Qt::Key_Left : Qt::Key_Right;
                key(next);
                // Waits for real progress in the clip, not just for its view to exist.
                ASSERT_TRUE(QTest::qWaitFor([this] { return playing(); }, 30000));
                // The pointer over the clip brings the controls up.
                QQuickItem* clipView = qobject_cast<QQuickItem*>(player());
                QTest::mouseMove(window_, clipView->mapToScene(QPointF(clipView->width() / 2, clipView->height() / 2)).toPoint());
                // The second move, 5 pixels on, changes the pointer's position even if an earlier
                // pass left it at the centre.
                QTest::mouseMove(window_, clipView->mapToScene(QPointF(clipView->width() / 2 + 5, clipView->height() / 2)).toPoint());
                shoot("preview-video-playing-" + suffix);
                key(next);
                ASSERT_TRUE(QTest::qWaitFor([this] { return part("videoError") && part("videoError")->isVisible(); },
                                            30000));
                shoot("preview-video-error-" + suffix);
                // The next item's own view with its picture in.
                const auto pictureOf = [this](const MediaItemPtr& it) {
                    return QTest::qWaitFor(
                        [&] {
                            // The item left behind may still have its view up with a finished
                            // picture, so status alone could pass too early. Comparing the path as
                            // well makes sure that the view belongs to the wanted item.
                            QQuickItem* view = part("previewImage");
                            QQuickItem* picture = part("previewPicture");
                            return view && picture && view->property("path").toString() == it->path &&
                                   picture->property("status").toInt() == 1;
                        },
                        20000);
                };
                key(next);
                ASSERT_TRUE(pictureOf(heic));
                shoot("preview-heic-panel-" + suffix);
                key(next);
                ASSERT_TRUE(pictureOf(live));
                shoot("preview-live-panel-" + suffix);
                // The next pass changes size, language and theme with no preview open, then starts
                // again from the photo.
                closePreview();
            }
        }
    }
}

}  // namespace
}  // namespace corvane
