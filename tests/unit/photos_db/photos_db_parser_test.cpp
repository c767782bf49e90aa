/*
 * Checks what the parser makes of a Photos.sqlite file: assets keyed by upper-cased phone path,
 * their optional values, and the ordered album list. Real databases are copied to a scratch folder
 * and compared with known counts, while small databases built from SQL cover old and new table
 * layouts, odd values and failures. The parser may write to the file it is given, so fixtures are
 * never passed to it directly. Asset keys have to equal those of MediaItem::dbKey(), because that
 * is how rows are matched to scanned files.
 */
#include "test_paths.h"
#include "core/platform/scratch_dir.h"
#include "models/media_item.h"
#include "services/photos_db_parser.h"
#include "support/scoped_env.h"
#include "support/sqlite_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>

using corvane::Album;
using corvane::AlbumKind;
using corvane::AssetMeta;
using corvane::PhotoDatabase;
using corvane::PhotosDbException;
using corvane::PhotosDbParser;
using corvane::test::SqliteFixture;

namespace {

// The macro must expand to a string literal, as it is joined with the text after it at compile
// time.
QString fixtureDir(const QString& name) {
    return QStringLiteral(CORVANE_SHARED_FIXTURES_DIR "/photosdb/") + name;
}

// File names are sorted and hashed along with the contents, so the digest is repeatable and also
// changes when a file is renamed or an empty side file appears.
QByteArray digestOf(const QString& dir) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name)) {
        QFile file(dir + QLatin1Char('/') + name);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
        hash.addData(name.toUtf8());
    }
    return hash.result();
}

// Copies the database and its side files into `workDir`; returns the copy.
QString workingCopy(const QString& sourceDir, const QString& workDir) {
    // The `-wal` has to come along because rows may exist only there. A side file the source lacks
    // is simply not copied, as the result of copy() is not checked.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString name = QStringLiteral("Photos.sqlite") + QLatin1String(suffix);
        const QString target = workDir + QLatin1Char('/') + name;
        QFile::copy(sourceDir + QLatin1Char('/') + name, target);
        // QFile::copy carries over the permissions of the source, which may be read-only, while
        // the parser needs a copy it can write to.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    return workDir + QStringLiteral("/Photos.sqlite");
}

// The match is exact, including case, and the first album wins if titles repeat. The pointer leads
// into `db.albums`, so it is valid only while `db` lives and its list is unchanged. Null means no
// such album.
const Album* findAlbum(const PhotoDatabase& db, const QString& title) {
    for (const Album& album : db.albums)
        if (album.title == title)
            return &album;
    return nullptr;
}

// The flag is passed as a pointer to member, so one function counts favorites as well as trashed
// assets.
int countIf(const PhotoDatabase& db, bool AssetMeta::*flag) {
    return static_cast<int>(std::count_if(db.assets.cbegin(), db.assets.cend(),
                                          [flag](const AssetMeta& m) { return m.*flag; }));
}

// `albums` counts the whole list, including the three the parser adds itself: Hidden, Favorites
// and Recently Deleted. That is why it is `userAlbums` plus 3 in these fixtures, such as 18
// against 15.
struct FixtureCase {
    const char* folder;
    int assets;
    int hiddenCount;
    int favorites;
    int trashed;
    int albums;
    int userAlbums;
};

// GoogleTest finds this by argument-dependent look-up and prints the folder name for a failing
// case instead of the raw bytes of the struct.
void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.folder;
}

// Empty, but TEST_P needs a class that ties the tests to their parameter type.
class RealDatabases : public ::testing::TestWithParam<FixtureCase> {};

}  // namespace

// The three real databases (WAL mode, rows only in the -wal file, -180.0 for
// "no location", a far out-of-range date) read as independently counted.
TEST_P(RealDatabases, ReadAsCounted) {
    const FixtureCase& c = GetParam();
    const QString source = fixtureDir(QLatin1String(c.folder));
    ASSERT_TRUE(QFile::exists(source + QStringLiteral("/Photos.sqlite"))) << c.folder;
    // The digest has to be taken before the copy and the parse, so that the comparison at the end
    // covers both.
    const QByteArray before = digestOf(source);
    corvane::ScratchDir work;
    const PhotoDatabase db = PhotosDbParser().parse(workingCopy(source, work.path()));

    EXPECT_EQ(db.assets.size(), c.assets);
    EXPECT_EQ(db.hiddenCount(), c.hiddenCount);
    EXPECT_EQ(countIf(db, &AssetMeta::favorite), c.favorites);
    EXPECT_EQ(countIf(db, &AssetMeta::trashed), c.trashed);
    EXPECT_EQ(db.albums.size(), c.albums);
    EXPECT_EQ(std::count_if(db.albums.cbegin(), db.albums.cend(),
                            [](const Album& a) { return a.kind == AlbumKind::user; }),
              c.userAlbums);
    // Guards the accesses to index 0, index 1 and last() below, which are invalid on a list that
    // is too short.
    ASSERT_GE(db.albums.size(), 3);
    EXPECT_EQ(db.albums[0].kind, AlbumKind::hidden);
    EXPECT_EQ(db.albums[0].assetKeys.size(), 1);
    EXPECT_EQ(db.albums[1].kind, AlbumKind::favorites);
    EXPECT_EQ(db.albums[1].assetKeys.size(), 1);
    EXPECT_EQ(db.albums.last().kind, AlbumKind::recentlyDeleted);
    EXPECT_EQ(db.albums.last().assetKeys.size(), 2);
    // Only the first pair spells out its type; the others are converted to it. EmptyAlbum shows
    // that a user album without assets is kept, and that it has no cover.
    for (const auto& [title, count] : {std::pair{"EmptyAlbum", 0}, {"Raw", 4}, {"Pumpkin Farm", 3}}) {
        const Album* album = findAlbum(db, QLatin1String(title));
        ASSERT_NE(album, nullptr) << title;
        EXPECT_EQ(album->kind, AlbumKind::user);
        EXPECT_EQ(album->assetKeys.size(), count) << title;
        EXPECT_EQ(album->coverKey.has_value(), count > 0) << title;
    }
    for (const Album& album : db.albums)
        EXPECT_NE(album.kind, AlbumKind::smart) << album.title.toStdString();
    // Every position kept is a real one: -180.0 means none.
    for (const AssetMeta& meta : db.assets)
        EXPECT_NE(meta.latitude.value_or(0), -180.0);
    EXPECT_EQ(digestOf(source), before) << "the fixture itself must stay untouched";
}

// The last argument turns a folder name into a test name, where GoogleTest allows only letters,
// digits and underscores: `macos-10.15.7-catalina` becomes `macos_10_15_7_catalina`.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealDatabases,
    ::testing::Values(FixtureCase{"macos-10.15.7-catalina", 29, 1, 1, 2, 18, 15},
                      FixtureCase{"macos-13.0.0-ventura", 16, 1, 1, 2, 12, 9},
                      FixtureCase{"macos-26.1-tahoe", 16, 1, 1, 2, 12, 9}),
    [](const auto& info) {
        QString name = QLatin1String(info.param.folder);
        name.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char('.'), QLatin1Char('_'));
        return name.toStdString();
    });

namespace {

// An iOS 14+ layout: ZASSET, the file-size table, a numbered join table
// whose third column also ends in ASSETS, and albums of every kind.
void buildModern(const QString& path) {
    SqliteFixture db(path);
    // Rows 5 and 6 have no usable file name, and row 7 has text where numbers belong. The third
    // join column holds 9, which is no asset, so reading it in place of Z_3ASSETS would leave the
    // albums empty. Albums 25, 26 and 27 are a folder, the root and a trashed album, and 21 has a
    // blank title; none of them may appear. Album 28 refers to the missing asset 99, and the last
    // join row has no album at all.
    db.exec(R"(
CREATE TABLE ZASSET (Z_PK INTEGER PRIMARY KEY, ZFILENAME VARCHAR, ZDIRECTORY VARCHAR,
  ZHIDDEN INTEGER, ZFAVORITE INTEGER, ZTRASHEDSTATE INTEGER, ZDATECREATED TIMESTAMP,
  ZWIDTH INTEGER, ZHEIGHT INTEGER, ZDURATION FLOAT, ZLATITUDE FLOAT, ZLONGITUDE FLOAT,
  ZKIND INTEGER, ZUNIFORMTYPEIDENTIFIER VARCHAR);
CREATE TABLE ZADDITIONALASSETATTRIBUTES (Z_PK INTEGER PRIMARY KEY, ZASSET INTEGER,
  ZORIGINALFILESIZE INTEGER);
CREATE TABLE ZGENERICALBUM (Z_PK INTEGER PRIMARY KEY, ZTITLE VARCHAR, ZKIND INTEGER,
  ZTRASHEDSTATE INTEGER);
CREATE TABLE Z_28ASSETS (Z_28ALBUMS INTEGER, Z_3ASSETS INTEGER, Z_FOK_3ASSETS INTEGER);
INSERT INTO ZASSET VALUES
  (1, 'IMG_0001.HEIC', 'DCIM/100APPLE', 0, 1, 0, 0, 4032, 3024, NULL, 0.0, 0.0, 0, 'public.heic'),
  (2, 'img_0002.jpg', 'DCIM\101APPLE', 1, 0, 0, 0.0005, 1920.7, 'wide', NULL, -180.0, -180.0, 0, NULL),
  (3, 'IMG_0003.MOV', 'DCIM/100APPLE', 1, 1, 1, 123456789012345, NULL, NULL, 3.5, 200.0, 12.5, 1, NULL),
  (4, 'IMG_0004.PNG', 'DCIM/100APPLE', 0, 0, 0, 1e300, NULL, NULL, NULL, 35.7, -180.5, 0, NULL),
  (5, '', 'DCIM/100APPLE', 0, 0, 0, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL),
  (6, NULL, 'DCIM/100APPLE', 0, 0, 0, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL),
  (7, 'IMG_0007.JPG', 'DCIM/100APPLE', 'yes', 0, 0, 'today', NULL, NULL, NULL, NULL, NULL, 0, NULL);
INSERT INTO ZADDITIONALASSETATTRIBUTES VALUES (10, 1, 2500000), (11, 2, 1234.9);
INSERT INTO ZGENERICALBUM VALUES
  (20, '  Trip  ', 2, 0), (21, '   ', 2, 0), (22, 'empty user', 2, 0), (23, 'Selfies', 1505, 0),
  (24, 'Empty Smart', 1552, 0), (25, 'A Folder', 3999, 0), (26, 'Root', 1500, 0),
  (27, 'Old Trip', 2, 1), (28, 'No Kind', NULL, 0), (29, 'Bursts', 4000, 0);
INSERT INTO Z_28ASSETS VALUES (20, 1, 9), (20, 2, 9), (23, 3, 9), (28, 99, 9), (25, 1, 9),
  (26, 1, 9), (29, 4, 9), (NULL, 1, 9);
)");
}

// An iOS 13 layout: ZGENERICASSET without ZDIRECTORY, no file-size table,
// Z_26ASSETS with Z_34ASSETS, albums without kind or trashed columns.
void buildLegacy(const QString& path) {
    SqliteFixture db(path);
    // Columns are missing here on purpose, so the parser has to look at what a table offers before
    // it queries. Asset 2 is hidden and belongs to both albums.
    db.exec(R"(
CREATE TABLE ZGENERICASSET (Z_PK INTEGER PRIMARY KEY, ZFILENAME VARCHAR, ZHIDDEN INTEGER,
  ZDATECREATED TIMESTAMP);
CREATE TABLE ZGENERICALBUM (Z_PK INTEGER PRIMARY KEY, ZTITLE VARCHAR);
CREATE TABLE Z_26ASSETS (Z_26ALBUMS INTEGER, Z_34ASSETS INTEGER);
INSERT INTO ZGENERICASSET VALUES (1, 'IMG_0001.jpg', 0, 600000000), (2, 'IMG_0002.JPG', 1, NULL);
INSERT INTO ZGENERICALBUM VALUES (5, 'Beach'), (6, 'beach house');
INSERT INTO Z_26ASSETS VALUES (5, 1), (5, 2), (6, 2);
)");
}

}  // namespace

TEST(PhotosDbParser, ModernLayoutValuesAndAlbums) {
    corvane::test::ScopedEnv env;
    // Has to happen before anything converts a time, or the local values below would follow the
    // zone of the machine.
    env.set("TZ", "Asia/Tehran");  // local time differs from UTC
    corvane::ScratchDir work;
    const QString path = work.filePath(QStringLiteral("Photos.sqlite"));
    buildModern(path);
    const PhotoDatabase db = PhotosDbParser().parse(path);

    ASSERT_EQ(db.assets.size(), 5);  // empty and NULL file names are not assets
    // value() returns a default-built AssetMeta for an unknown key, so the key is asserted first.
    // Without that, the checks for absent values would also pass for an asset that was never read.
    // The same holds for the other rows below.
    const AssetMeta a1 = db.assets.value(QStringLiteral("DCIM/100APPLE/IMG_0001.HEIC"));
    ASSERT_EQ(a1.key, QStringLiteral("DCIM/100APPLE/IMG_0001.HEIC"));
    // 0 seconds is the Core Data epoch, presented in local time: the local
    // date, time and offset of that instant.
    ASSERT_TRUE(a1.created.has_value());
    const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(a1.created->toUTC(), epoch);
    EXPECT_EQ(a1.created->date(), epoch.toLocalTime().date());
    EXPECT_EQ(a1.created->time(), epoch.toLocalTime().time());
    // Tehran is three and a half hours ahead of UTC in January: 3.5 * 3600 = 12600 seconds.
    EXPECT_EQ(a1.created->offsetFromUtc(), 12600);
    // Zero is a valid coordinate and must not be taken for a missing one.
    EXPECT_EQ(a1.latitude, 0.0);
    EXPECT_EQ(a1.longitude, 0.0);
    EXPECT_EQ(a1.width, 4032);
    EXPECT_EQ(a1.height, 3024);
    EXPECT_EQ(a1.fileSize, 2500000);
    EXPECT_TRUE(a1.favorite);
    EXPECT_FALSE(a1.hidden);

    // Backslashes in the folder give the same key as slashes.
    const AssetMeta a2 = db.assets.value(QStringLiteral("DCIM/101APPLE/IMG_0002.JPG"));
    ASSERT_FALSE(a2.key.isEmpty());
    ASSERT_TRUE(a2.created.has_value());
    // The Core Data epoch is 978307200 seconds after the Unix epoch. The stored 0.0005 s is half a
    // millisecond, so the result ends in 001.
    EXPECT_EQ(a2.created->toMSecsSinceEpoch(), 978307200001LL);  // 0.5 ms rounds up
    EXPECT_FALSE(a2.latitude.has_value());  // -180.0: no location
    EXPECT_FALSE(a2.longitude.has_value());
    EXPECT_EQ(a2.width, 1920);  // a real is truncated
    EXPECT_FALSE(a2.height.has_value());  // text is no number
    EXPECT_EQ(a2.fileSize, 1234);

    const AssetMeta a3 = db.assets.value(QStringLiteral("DCIM/100APPLE/IMG_0003.MOV"));
    ASSERT_FALSE(a3.key.isEmpty());
    EXPECT_TRUE(a3.hidden && a3.trashed);
    EXPECT_EQ(a3.duration, 3.5);
    EXPECT_FALSE(a3.latitude.has_value());  // beyond 180
    // Latitude and longitude are judged separately: 200.0 is dropped while 12.5 stays. Row 4 shows
    // the reverse, where -180.5 is dropped and 35.7 kept.
    EXPECT_EQ(a3.longitude, 12.5);
    EXPECT_FALSE(a3.fileSize.has_value());  // no attributes row
    const AssetMeta a4 = db.assets.value(QStringLiteral("DCIM/100APPLE/IMG_0004.PNG"));
    EXPECT_FALSE(a4.created.has_value());  // 1e300 s: no date can hold it
    EXPECT_FALSE(a4.longitude.has_value());
    EXPECT_EQ(a4.latitude, 35.7);
    // Text where a number belongs: false flags, no date.
    const AssetMeta a7 = db.assets.value(QStringLiteral("DCIM/100APPLE/IMG_0007.JPG"));
    ASSERT_FALSE(a7.key.isEmpty());
    EXPECT_FALSE(a7.hidden);
    EXPECT_FALSE(a7.created.has_value());

    // Hidden and trashed: counted, yet only in Recently Deleted.
    EXPECT_EQ(db.hiddenCount(), 2);

    QStringList order;
    for (const Album& album : db.albums)
        order.append(album.title + QLatin1Char(':') + QString::number(album.assetKeys.size()));
    // Hidden and Favorites come first, then user albums, then smart ones, each group by
    // lower-cased title, and Recently Deleted last. `  Trip  ` appears trimmed, and the album
    // without a kind is treated as a user album. Empty user albums stay while Empty Smart is
    // dropped. Selfies still counts row 3, which is trashed.
    EXPECT_EQ(order, (QStringList{"Hidden:1", "Favorites:1", "empty user:0", "No Kind:0",
                                  "Trip:2", "Bursts:1", "Selfies:1", "Recently Deleted:1"}));
    const Album* trip = findAlbum(db, QStringLiteral("Trip"));
    ASSERT_NE(trip, nullptr);
    EXPECT_EQ(trip->id, 20);
    // Trip holds rows 1 and 2, and row 2 is expected as its cover.
    EXPECT_EQ(trip->coverKey, QStringLiteral("DCIM/101APPLE/IMG_0002.JPG"));
    // Albums the parser makes up have fixed negative ids, while those from the file keep their
    // primary key, like 20 for Trip.
    EXPECT_EQ(db.albums[0].id, -1);
    EXPECT_EQ(db.albums[1].id, -2);
    EXPECT_EQ(db.albums.last().id, -3);
    // Hidden contains an asset here and still offers no cover, unlike an ordinary album.
    EXPECT_FALSE(db.albums[0].coverKey.has_value());
    EXPECT_FALSE(findAlbum(db, QStringLiteral("empty user"))->coverKey.has_value());
}

TEST(PhotosDbParser, LegacyLayoutWithoutDirectoryOrKinds) {
    corvane::ScratchDir work;
    const QString path = work.filePath(QStringLiteral("Photos.sqlite"));
    buildLegacy(path);
    const PhotoDatabase db = PhotosDbParser().parse(path);

    EXPECT_EQ(QStringList(db.assets.keyBegin(), db.assets.keyEnd()).size(), 2);
    // With no folder column the key falls back to `DCIM/`, and the stored `IMG_0001.jpg` is
    // upper-cased.
    EXPECT_TRUE(db.assets.contains(QStringLiteral("DCIM/IMG_0001.JPG")));
    EXPECT_TRUE(db.assets.value(QStringLiteral("DCIM/IMG_0002.JPG")).hidden);
    EXPECT_FALSE(db.assets.value(QStringLiteral("DCIM/IMG_0001.JPG")).fileSize.has_value());
    QStringList order;
    for (const Album& album : db.albums)
        order.append(album.title + QLatin1Char(':') + QString::number(album.assetKeys.size()));
    // Without trashed assets there is no Recently Deleted; albums sort by lower-cased title.
    EXPECT_EQ(order, (QStringList{"Hidden:1", "Favorites:0", "Beach:2", "beach house:1"}));
}

// The reader's keys are the scanner's: MediaItem::dbKey() of the file's
// phone path, for plain and non-ASCII names, backslashes, a missing folder
// and a file name stored as a number.
TEST(PhotosDbParser, KeysMatchTheScannersKeys) {
    struct KeyCase {
        const char* values;  // one row: pk, file name, folder
        const char* path;    // the file's phone path
        const char* name;
    };
    // Each row pairs SQL values with the path the phone would report for that file. The doubled
    // backslashes are C++ escapes, so the database gets single ones. In row 4 ß becomes SS, and in
    // row 5 both the dotless ı and the plain i become I, which gives `II.MOV`. A NULL folder means
    // the file lies directly in DCIM.
    const KeyCase cases[] = {
        {"1, 'img_0001.heic', 'DCIM/100apple'", "/DCIM/100apple/img_0001.heic", "img_0001.heic"},
        {"2, 'a.jpg', 'DCIM\\101APPLE\\sub'", "/DCIM/101APPLE/sub/a.jpg", "a.jpg"},
        {"3, 'b.png', NULL", "/DCIM/b.png", "b.png"},
        {"4, 'straße.jpg', 'DCIM/Ärger'", "/DCIM/Ärger/straße.jpg", "straße.jpg"},
        {"5, 'ıi.mov', 'DCIM/100APPLE'", "/DCIM/100APPLE/ıi.mov", "ıi.mov"},
        {"6, 1234, 'DCIM/100APPLE'", "/DCIM/100APPLE/1234", "1234"},
    };
    corvane::ScratchDir work;
    const QString path = work.filePath(QStringLiteral("Photos.sqlite"));
    {
        SqliteFixture db(path);
        // The name and folder columns have no declared type, so SQLite leaves 1234 an integer. A
        // VARCHAR column would turn it into text and the last row would test nothing special.
        db.exec("CREATE TABLE ZASSET (Z_PK INTEGER PRIMARY KEY, ZFILENAME, ZDIRECTORY);");
        for (const KeyCase& c : cases)
            db.exec(std::string("INSERT INTO ZASSET VALUES (") + c.values + ");");
    }
    const PhotoDatabase db = PhotosDbParser().parse(path);
    // An equal count shows that no two rows fell onto one key and that no extra key was made.
    EXPECT_EQ(db.assets.size(), std::size(cases));
    for (const KeyCase& c : cases) {
        // The expected key comes from the class the scanner uses and not from a literal, so the
        // test fails if either side changes its rule alone.
        const corvane::MediaItem item(QString::fromUtf8(c.path), QString::fromUtf8(c.name), 0,
                                      corvane::MediaType::photo);
        EXPECT_TRUE(db.assets.contains(item.dbKey())) << c.values << " -> " << item.dbKey().toStdString();
    }
}

// Without an index on ZADDITIONALASSETATTRIBUTES (ZASSET) every file-size
// look-up would read the whole table: the reader adds one to its working
// copy, and adds none where the file has its own.
TEST(PhotosDbParser, IndexesTheFileSizeTableWhenItHasNoIndex) {
    const auto indexesOnAsset = [](const QString& path) {
        SqliteFixture db(path);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db.handle(),
                           "SELECT count(*) FROM pragma_index_list('ZADDITIONALASSETATTRIBUTES') AS l,"
                           " pragma_index_info(l.name) AS i WHERE i.seqno = 0 AND i.name = 'ZASSET'",
                           -1, &st, nullptr);
        // A bare count(*) yields exactly one row, so a single step is enough.
        sqlite3_step(st);
        const int count = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return count;
    };
    for (const bool ownIndex : {false, true}) {
        corvane::ScratchDir work;
        const QString path = work.filePath(QStringLiteral("Photos.sqlite"));
        {
            SqliteFixture db(path);
            // The attribute rows are in another order than the assets, and B has none. Sizes
            // matched by position instead of by ZASSET would come out wrong.
            db.exec(R"(
CREATE TABLE ZASSET (Z_PK INTEGER PRIMARY KEY, ZFILENAME VARCHAR);
CREATE TABLE ZADDITIONALASSETATTRIBUTES (Z_PK INTEGER PRIMARY KEY, ZASSET INTEGER,
  ZORIGINALFILESIZE INTEGER);
INSERT INTO ZASSET VALUES (1, 'A.JPG'), (2, 'B.JPG'), (3, 'C.JPG');
INSERT INTO ZADDITIONALASSETATTRIBUTES VALUES (10, 3, 300), (11, 1, 100);
)");
            // This index has a second column, but it starts with ZASSET and so must be accepted as
            // it is.
            if (ownIndex)
                db.exec("CREATE INDEX OWN ON ZADDITIONALASSETATTRIBUTES (ZASSET, ZORIGINALFILESIZE);");
        }
        const PhotoDatabase db = PhotosDbParser().parse(path);
        EXPECT_EQ(db.assets.value(QStringLiteral("DCIM/A.JPG")).fileSize, 100) << ownIndex;
        EXPECT_FALSE(db.assets.value(QStringLiteral("DCIM/B.JPG")).fileSize.has_value()) << ownIndex;
        EXPECT_EQ(db.assets.value(QStringLiteral("DCIM/C.JPG")).fileSize, 300) << ownIndex;
        // One index in both runs: without an own index the parser has added it, and with one it
        // has added nothing. The look-up opens the same file that was parsed, so the added index
        // is stored in it.
        EXPECT_EQ(indexesOnAsset(path), 1) << ownIndex;
    }
}

// Primary keys far apart (the extremes of 64 bits) and an album table whose
// primary key repeats (the file does not declare it): every album row with
// a key gets that key's assets, as the join table gives them.
TEST(PhotosDbParser, AlbumsFromSparseAndRepeatedKeys) {
    corvane::ScratchDir work;
    const QString path = work.filePath(QStringLiteral("Photos.sqlite"));
    {
        SqliteFixture db(path);
        // The lowest and highest asset keys are the limits of a signed 64-bit integer, so their
        // difference does not fit in one and code that works with the key range would overflow.
        // Asset 8 does not exist, and the pair (50, 7) is there twice but must count once.
        db.exec(R"(
CREATE TABLE ZASSET (Z_PK INTEGER PRIMARY KEY, ZFILENAME VARCHAR);
CREATE TABLE ZGENERICALBUM (Z_PK INTEGER, ZTITLE VARCHAR, ZKIND INTEGER);
CREATE TABLE Z_9ASSETS (Z_9ALBUMS INTEGER, Z_3ASSETS INTEGER);
INSERT INTO ZASSET VALUES (-9223372036854775808, 'LOW.JPG'), (7, 'SEVEN.JPG'),
  (9223372036854775807, 'HIGH.JPG');
INSERT INTO ZGENERICALBUM VALUES (50, 'Twice', 2), (50, 'Twice again', 2), (51, 'Extremes', 1505),
  (52, 'Unknown assets only', 1505);
INSERT INTO Z_9ASSETS VALUES (50, 7), (51, 9223372036854775807), (51, -9223372036854775808),
  (51, 8), (52, 8), (50, 7);
)");
    }
    const PhotoDatabase db = PhotosDbParser().parse(path);
    for (const char* title : {"Twice", "Twice again"}) {
        const Album* album = findAlbum(db, QLatin1String(title));
        ASSERT_NE(album, nullptr) << title;
        EXPECT_EQ(album->assetKeys, QSet<QString>{QStringLiteral("DCIM/SEVEN.JPG")}) << title;
        EXPECT_EQ(album->coverKey, QStringLiteral("DCIM/SEVEN.JPG")) << title;
    }
    const Album* extremes = findAlbum(db, QStringLiteral("Extremes"));
    ASSERT_NE(extremes, nullptr);
    EXPECT_EQ(extremes->assetKeys,
              (QSet<QString>{QStringLiteral("DCIM/LOW.JPG"), QStringLiteral("DCIM/HIGH.JPG")}));
    // Neither asset has a date here, and LOW is the expected cover although HIGH comes first in
    // the join table.
    EXPECT_EQ(extremes->coverKey, QStringLiteral("DCIM/LOW.JPG"));
    EXPECT_EQ(findAlbum(db, QStringLiteral("Unknown assets only")), nullptr);  // a smart album, empty
}

// Column and table names of join tables come from the file: they are quoted,
// so a name with a double quote in it is read as a name and never as SQL.
TEST(PhotosDbParser, JoinTableNamesAreQuoted) {
    corvane::ScratchDir work;
    const QString path = work.filePath(QStringLiteral("Photos.sqlite"));
    {
        SqliteFixture db(path);
        // Inside a quoted SQL name two double quotes stand for one, so the first column is really
        // called `x" FROM ZASSET; --ALBUMS` and still ends in ALBUMS. The second table's name ends
        // in a line break, which a pattern with a loose end would accept; its only row would then
        // add A.JPG to the album.
        db.exec(R"(
CREATE TABLE ZASSET (Z_PK INTEGER PRIMARY KEY, ZFILENAME VARCHAR);
CREATE TABLE ZGENERICALBUM (Z_PK INTEGER PRIMARY KEY, ZTITLE VARCHAR, ZKIND INTEGER);
CREATE TABLE Z_7ASSETS ("x"" FROM ZASSET; --ALBUMS" INTEGER, "Z_3""ASSETS" INTEGER);
CREATE TABLE "Z_8ASSETS
" (Z_8ALBUMS INTEGER, Z_3ASSETS INTEGER);
INSERT INTO ZASSET VALUES (1, 'A.JPG'), (2, 'B.JPG');
INSERT INTO ZGENERICALBUM VALUES (3, 'Odd', 2);
INSERT INTO Z_7ASSETS VALUES (3, 2);
INSERT INTO "Z_8ASSETS
" VALUES (3, 1);
)");
    }
    const PhotoDatabase db = PhotosDbParser().parse(path);
    const Album* odd = findAlbum(db, QStringLiteral("Odd"));
    ASSERT_NE(odd, nullptr);
    // Only Z_7ASSETS matches the join-table pattern exactly.
    EXPECT_EQ(odd->assetKeys, QSet<QString>{QStringLiteral("DCIM/B.JPG")});
}

TEST(PhotosDbParser, FailuresBecomePhotosDbException) {
    corvane::ScratchDir work;
    struct Case {
        const char* name;
        QByteArray content;  // empty: no file at all
        const char* sql;     // builds a database when set
        QString expected;    // message, or empty to accept any SQLite message
    };
    // `content` and `sql` decide how the file comes about: from SQL, from raw bytes, or not at
    // all. The message about ZFILENAME contains the table alias `a` of the parser's own query, so
    // renaming the alias changes the expected text.
    const Case cases[] = {
        {"no asset table", {}, "CREATE TABLE ZGENERICALBUM (Z_PK INTEGER PRIMARY KEY, ZTITLE);",
         QStringLiteral("No asset table found (unsupported iOS version)")},
        {"asset table without ZFILENAME", {}, "CREATE TABLE ZASSET (Z_PK INTEGER PRIMARY KEY);",
         QStringLiteral("no such column: a.ZFILENAME")},
        {"not a database", QByteArray(4096, 'x'), nullptr,
         QStringLiteral("file is not a database")},
        {"missing file", {}, nullptr, QStringLiteral("unable to open database file")},
    };
    for (const Case& c : cases) {
        // The cases share one scratch folder, so each takes its file name from the case to start
        // without leftovers of another.
        const QString path = work.filePath(QLatin1String(c.name) + QStringLiteral(".sqlite"));
        if (c.sql) {
            // The fixture is a temporary and is gone at the end of this statement, before parse()
            // opens the file.
            SqliteFixture(path).exec(c.sql);
        } else if (!c.content.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        try {
            PhotosDbParser().parse(path);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const PhotosDbException& e) {
            EXPECT_EQ(e.message(), c.expected) << c.name;
        }
        // SQLite's plain open call creates a missing file, so the parser must open it in a mode
        // that does not. This check would catch a change of that mode even if some other error
        // were thrown.
        if (!c.sql && c.content.isEmpty()) {
            EXPECT_FALSE(QFile::exists(path)) << "a missing file must not be created";
        }
    }
}
