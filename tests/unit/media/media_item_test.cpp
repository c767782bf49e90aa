/*
 * Checks what a media item derives from its path and name, and how items compare, hash and hold
 * album ids. The tests build items directly, so no scanner or device takes part. The database key
 * they expect is the upper-cased path without its leading slash, while identity rests on the path
 * exactly as written.
 */
#include "models/media_item.h"

#include <QSet>

#include <gtest/gtest.h>

using corvane::MediaItem;
using corvane::MediaType;

TEST(MediaItem, DerivedValues) {
    struct Case {
        const char* path;
        const char* name;
        const char* extension;
        const char* directory;
        const char* dbKey;
        bool heic;
    };
    // The second row has a lower-case name and still gives an upper-case key. `archive.tar.Gz`
    // yields just its last suffix, lower-cased to `.gz`, and `README` has no dot, so its extension
    // is empty. The last path lacks the leading slash and must give the same folder form as the
    // others.
    const Case cases[] = {
        {"/DCIM/100APPLE/IMG_0001.HEIC", "IMG_0001.HEIC", ".heic", "DCIM/100APPLE",
         "DCIM/100APPLE/IMG_0001.HEIC", true},
        {"/DCIM/100APPLE/img_0002.heif", "img_0002.heif", ".heif", "DCIM/100APPLE",
         "DCIM/100APPLE/IMG_0002.HEIF", true},
        {"/DCIM/101APPLE/archive.tar.Gz", "archive.tar.Gz", ".gz", "DCIM/101APPLE",
         "DCIM/101APPLE/ARCHIVE.TAR.GZ", false},
        {"/DCIM/README", "README", "", "DCIM", "DCIM/README", false},
        {"DCIM/x.jpg", "x.jpg", ".jpg", "DCIM", "DCIM/X.JPG", false},
    };
    for (const Case& c : cases) {
        const MediaItem item(QLatin1String(c.path), QLatin1String(c.name), 1, MediaType::photo);
        EXPECT_EQ(item.extension(), QLatin1String(c.extension)) << c.path;
        EXPECT_EQ(item.directory(), QLatin1String(c.directory)) << c.path;
        EXPECT_EQ(item.dbKey(), QLatin1String(c.dbKey)) << c.path;
        EXPECT_EQ(item.isHeic(), c.heic) << c.path;
    }
}

TEST(MediaItem, IdentityIsTheExactPath) {
    MediaItem a(QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"), QStringLiteral("IMG_0001.JPG"), 1,
                MediaType::photo);
    // Shares only the path with `a`, so equality and both hashes must ignore the other constructor
    // arguments.
    MediaItem b(QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"), QStringLiteral("other"), 9,
                MediaType::video);
    // The same path in another case is another item, although both would give the same dbKey().
    MediaItem c(QStringLiteral("/DCIM/100APPLE/img_0001.jpg"), QStringLiteral("img_0001.jpg"), 1,
                MediaType::photo);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == c);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(std::hash<MediaItem>()(a), std::hash<MediaItem>()(b));
    // Defaults of the optional fields.
    EXPECT_FALSE(a.hidden || a.favorite || a.trashed || a.isPairedVideo);
    EXPECT_TRUE(a.albumIds.isEmpty());
    EXPECT_FALSE(a.pairedVideo || a.created || a.modified || a.width || a.latitude);
}

TEST(MediaItem, AlbumIdsActAsASet) {
    MediaItem item(QStringLiteral("/DCIM/a.jpg"), QStringLiteral("a.jpg"), 1, MediaType::photo);
    for (const qint64 id : {7, 3, 7, 12, 3})
        item.albumIds.insert(id);
    EXPECT_EQ(item.albumIds, (corvane::AlbumIdSet{3, 7, 12}));
    EXPECT_EQ(item.albumIds.size(), 3);
    EXPECT_TRUE(item.albumIds.contains(12));
    EXPECT_FALSE(item.albumIds.contains(5));
    EXPECT_TRUE(item.albumIds.remove(7));
    EXPECT_FALSE(item.albumIds.remove(7));
    // Iteration must be in ascending order: the ids went in as 7, 3, 7, 12, 3.
    EXPECT_EQ(QList<qint64>(item.albumIds.begin(), item.albumIds.end()), (QList<qint64>{3, 12}));
}
