// The preview's information rows and album chips for items with and without
// each detail, in both languages.
#include "models/photo_database.h"
#include "ui/controls/media_details.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// The rows as "label=value" (a translated part as "[key]"), in order.
std::string flatten(const QVariantList& rows) {
    // section('.', 1) drops the label key's part before the first dot, while a value key is kept
    // whole, as in "[gallery.type_photo]".
    QStringList out;
    for (const QVariant& row : rows) {
        const QVariantMap map = row.toMap();
        QString value = map.value("value").toString();
        // A row can carry both a key and plain text. The key goes in front, giving
        // "[gallery.type_photo] · HEIC".
        if (!map.value("valueKey").toString().isEmpty())
            value.prepend("[" + map.value("valueKey").toString() + "]");
        out << map.value("labelKey").toString().section('.', 1) + "=" + value +
                   (map.value("mono").toBool() ? " (mono)" : "");
    }
    return out.join(" | ").toStdString();
}

// The name is the part after the last slash. The default size of 0 stands for a size that is not
// known.
MediaItem bare(const QString& path, MediaType type, qint64 size = 0) {
    return MediaItem(path, path.section('/', -1), size, type);
}

TEST(MediaDetails, RowsShowOnlyWhatIsKnown) {
    // The Photos database gives a still a duration of 0: no length to show.
    MediaItem nothing = bare("/DCIM/100APPLE/IMG_0001.HEIC", MediaType::photo);
    nothing.duration = 0;
    // Size and date keep their rows and say unknown, while dimensions, duration and location drop
    // out entirely.
    EXPECT_EQ(flatten(MediaDetails::rowsFor(nothing, false)),
              QStringList({"file_name=IMG_0001.HEIC", "type=[gallery.type_photo] · HEIC", "size=[common.unknown]",
                           "created=[gallery.date_unknown]", "path=/DCIM/100APPLE/IMG_0001.HEIC (mono)"})
                  .join(" | ")
                  .toStdString());

    // 3 * 1024 * 1024 is 3145728 bytes and shows as 3.0 MB, so units step by 1024.
    MediaItem video = bare("/DCIM/100APPLE/IMG_0002.MOV", MediaType::video, 3 * 1024 * 1024);
    video.width = 1920;
    video.height = 1080;
    video.duration = 75;
    // Coordinates are rounded to five decimals with zeros kept: 35.6891975 becomes 35.68920, and
    // -51.3889736 becomes -51.38897.
    video.latitude = 35.6891975;
    video.longitude = -51.3889736;
    // No capture date is set, so this time fills the created row. Using the system time zone keeps
    // the expected 09:30 the same on every machine.
    video.modified = QDateTime(QDate(2024, 5, 1), QTime(9, 30), QTimeZone::systemTimeZone());
    EXPECT_EQ(flatten(MediaDetails::rowsFor(video, false)),
              QStringList({"file_name=IMG_0002.MOV", "type=[gallery.type_video] · MOV", "size=3.0 MB",
                           "dimensions=1920 × 1080", "duration=01:15", "created=1 May 2024  09:30",
                           "location=35.68920, -51.38897 (mono)", "path=/DCIM/100APPLE/IMG_0002.MOV (mono)"})
                  .join(" | ")
                  .toStdString());

    // Width without height is not a dimension; the capture date wins over the
    // listing's time; a live photo names its motion video, and shows a length
    // only when it has one; Persian digits.
    MediaItem live = bare("/DCIM/100APPLE/IMG_0003.JPG", MediaType::livePhoto, 2048);
    live.width = 4032;
    live.duration = 0;
    // A latitude without a longitude is not a place, so no location row is expected.
    live.latitude = 1.0;
    // 21 March 2023 is 1 Farvardin 1402 in the Persian calendar, which the expected text shows.
    live.created = QDateTime(QDate(2023, 3, 21), QTime(12, 5), QTimeZone::systemTimeZone());
    live.modified = QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::systemTimeZone());
    live.pairedVideo = QStringLiteral("/DCIM/100APPLE/IMG_0003.MOV");
    EXPECT_EQ(flatten(MediaDetails::rowsFor(live, true)),
              "file_name=IMG_0003.JPG | type=[gallery.type_live] · JPG | size=۲.۰ کیلوبایت | created=۱ فروردین ۱۴۰۲  ۱۲:۰۵ | "
              "path=/DCIM/100APPLE/IMG_0003.JPG (mono) | live=/DCIM/100APPLE/IMG_0003.MOV (mono)");
    // Fractions of a second are cut, not rounded: 2.6 shows as 00:02.
    live.duration = 2.6;
    EXPECT_NE(flatten(MediaDetails::rowsFor(live, true)).find("duration=۰۰:۰۲"), std::string::npos);
    // A type without a name of its own still shows the file's extension.
    EXPECT_NE(flatten(MediaDetails::rowsFor(bare("/DCIM/X/A.XYZ", MediaType::other, 1), false))
                  .find("type=[common.unknown] · XYZ"),
              std::string::npos);
}

TEST(MediaDetails, AlbumChipsAreTheDatabaseAlbumsHoldingTheItemInOrder) {
    PhotoDatabase db;
    // The ids are deliberately unsorted: 7 comes before 3, and the chips must keep this order
    // rather than sort by id.
    for (const auto& [id, title] : QList<QPair<qint64, QString>>{
             {-2, "Favorites"}, {7, "Trip to Shiraz"}, {0, "Zero"}, {3, "Album 2"}, {5, "Not holding it"}}) {
        Album album;
        album.id = id;
        album.title = title;
        db.albums << album;
    }
    MediaItem item = bare("/DCIM/100APPLE/IMG_0001.JPG", MediaType::photo, 10);
    // The item is in -2 and 0, but ids that are not positive get no chip. 9 has no album in the
    // database and 5 does not hold the item, which leaves 7 and 3.
    for (qint64 id : {-2, 0, 3, 7, 9})
        item.albumIds.insert(id);
    QStringList titles;
    for (const QVariant& album : MediaDetails::albumsFor(item, &db))
        titles << album.toMap().value("title").toString();
    EXPECT_EQ(titles, (QStringList{"Trip to Shiraz", "Album 2"}));
    // Without a database the answer is an empty list.
    EXPECT_TRUE(MediaDetails::albumsFor(item, nullptr).isEmpty());
}

}  // namespace
