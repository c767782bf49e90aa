/*
 * Checks how the photo database and its side files get from a phone or a backup folder into a work
 * folder, before any parsing. The phone tests feed a fake device with file contents; the backup
 * tests build a real folder with a Manifest.db and stored files named by id. Extraction runs as a
 * coroutine, which waitFor() drives to its end, and failures of the backup route arrive as
 * exceptions. The tests look at what lands in the work folder and also at what must not change or
 * appear outside it.
 */
#include "services/photos_db_parser.h"

#include "core/platform/scratch_dir.h"
#include "support/fake_afc_backend.h"
#include "support/sqlite_fixture.h"
#include "support/wait_for.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>


using corvane::PhotosDbException;
using corvane::PhotosDbParser;
using corvane::test::FakeAfcBackend;
using corvane::test::SqliteFixture;


namespace {

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
}

// Sorted by name, so `-shm` comes before `-wal` in the expected lists. Hidden files are included
// so that a leftover dot file would be noticed.
QStringList filesIn(const QString& dir) {
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    return names;
}

}  // namespace

TEST(PhotosDbExtract, FromDeviceTriesBothFoldersAndNeverKeepsAStaleLog) {
    struct Case {
        const char* name;
        QHash<QString, QByteArray> phone;
        std::optional<QStringList> expected;  // files in workDir; none: no database
        const char* db;
    };
    const QString p = QStringLiteral("/PhotoData/Photos.sqlite");
    const QString m = QStringLiteral("/Media/PhotoData/Photos.sqlite");
    // An empty file stands for a copy that cannot be used: the search moves on to the second
    // folder, and yields nothing if that one has no database either. Side files come from the same
    // folder as the database. A `-shm` without a `-wal` is left out, so only the database arrives.
    const Case cases[] = {
        {"first folder with side files", {{p, "db1"}, {p + "-wal", "wal1"}, {p + "-shm", "shm1"}, {m, "db2"}},
         QStringList{"Photos.sqlite", "Photos.sqlite-shm", "Photos.sqlite-wal"}, "db1"},
        {"second folder", {{m, "db2"}, {m + "-wal", "wal2"}},
         QStringList{"Photos.sqlite", "Photos.sqlite-wal"}, "db2"},
        {"unreadable first copy falls back", {{p, ""}, {m, "db2"}}, QStringList{"Photos.sqlite"}, "db2"},
        {"no -wal: no side files at all", {{p, "db1"}, {p + "-shm", "shm1"}},
         QStringList{"Photos.sqlite"}, "db1"},
        {"nothing readable", {{p, ""}}, std::nullopt, ""},
        {"nothing there", {}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        corvane::ScratchDir top;
        const QString work = top.filePath(QStringLiteral("PhotosDb"));
        // Leftovers of an earlier copy must not survive.
        QDir().mkpath(work);
        // `old.txt` is not a database file, so its absence afterwards shows that the whole folder
        // was cleared. A stale `-wal` would be the worst leftover, as SQLite could apply it to a
        // database it does not belong to.
        for (const char* stale : {"Photos.sqlite", "Photos.sqlite-wal", "Photos.sqlite-shm", "old.txt"}) {
            QFile file(work + QLatin1Char('/') + QLatin1String(stale));
            file.open(QIODevice::WriteOnly);
            file.write("stale");
        }
        FakeAfcBackend phone;
        phone.files = c.phone;
        // Only the address of `tag` matters. It is handed over as the owner, and the owners
        // recorded by the fake phone must all be that same address.
        int tag = 0;
        const auto result = corvane::test::waitFor(PhotosDbParser().extractFromDevice(&phone, work, &tag));
        EXPECT_EQ(result.has_value(), c.expected.has_value()) << c.name;
        if (c.expected) {
            EXPECT_EQ(*result, work + QStringLiteral("/Photos.sqlite")) << c.name;
            EXPECT_EQ(filesIn(work), *c.expected) << c.name;
            EXPECT_EQ(readAll(*result), QLatin1String(c.db)) << c.name;
        }
        for (const void* owner : phone.owners)
            EXPECT_EQ(owner, &tag) << c.name;
    }
}

namespace {

// A backup folder with a Manifest.db listing `rows` (fileID, relativePath,
// domain) and stored files for the fileIDs in `stored`.
struct BackupRow {
    QString fileId;
    QString relativePath;
    QString domain;
};

// Rows and stored files are given separately, so a manifest can name a file that is not there.
// Each stored file lies in a folder named after the first two characters of its id and contains
// the last four, which tells a test whose content was copied: forty 'a's become `aa/aaaa...` with
// content `aaaa`.
void makeBackup(const QString& dir, const QList<BackupRow>& rows, const QStringList& stored) {
    QDir().mkpath(dir);
    SqliteFixture manifest(dir + QStringLiteral("/Manifest.db"));
    manifest.exec(
        "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER, file BLOB);");
    // The table has the domain before the path, unlike BackupRow, hence the order of the
    // arguments. Values go into the SQL text unescaped, so rows must not contain a single quote.
    for (const BackupRow& row : rows)
        manifest.exec(QStringLiteral("INSERT INTO Files VALUES ('%1', '%2', '%3', 1, NULL);")
                          .arg(row.fileId, row.domain, row.relativePath)
                          .toStdString());
    for (const QString& id : stored) {
        QDir().mkpath(dir + QLatin1Char('/') + id.left(2));
        QFile file(dir + QLatin1Char('/') + id.left(2) + QLatin1Char('/') + id);
        file.open(QIODevice::WriteOnly);
        file.write(id.right(4).toUtf8());
    }
}

// Gives one line per file or folder, the path below `root` and a content hash, so two snapshots
// differ when something is added, removed, renamed or changed. The final sort is needed because
// QDirIterator promises no order.
QStringList treeOf(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.append(path.mid(root.size()) + QLatin1Char(' ') +
                     QString::fromLatin1(QCryptographicHash::hash(readAll(path).toUtf8(),
                                                                  QCryptographicHash::Md5).toHex()));
    }
    files.sort();
    return files;
}

// Forty equal hex digits, the shortest way to a file id that backupFileFor() accepts, as long as
// `c` is a hex digit.
QString hexId(char c) {
    return QString(40, QLatin1Char(c));
}

}  // namespace

TEST(PhotosDbExtract, FromBackupCopiesOnlyTheDatabaseFiles) {
    corvane::ScratchDir top;
    const QString backup = top.filePath(QStringLiteral("Backups/UDID"));
    const QString work = top.filePath(QStringLiteral("work"));
    const QString db = hexId('a');
    const QString wal = hexId('b');
    const QString shm = hexId('c');
    // The `-shm` row is in MediaDomain and still wanted, so both domains count, while
    // AppDomain-evil does not. Files for d, e, f and 1 are really stored, so those rows can be
    // skipped only for what the manifest says, not because a file is missing. The `-wal` is listed
    // but not stored.
    makeBackup(backup,
               {{db, "Media/PhotoData/Photos.sqlite", "CameraRollDomain"},
                {wal, "Media/PhotoData/Photos.sqlite-wal", "CameraRollDomain"},
                {shm, "Media/PhotoData/Photos.sqlite-shm", "MediaDomain"},
                // Rows a hostile or damaged manifest might hold: all skipped.
                {"../../../evil", "Media/PhotoData/Photos.sqlite", "CameraRollDomain"},
                {hexId('d'), "Media/PhotoData/Photos.sqlite/../../../../escape", "CameraRollDomain"},
                {hexId('e'), "Media/PhotoData/Photos.sqlite-journal", "CameraRollDomain"},
                {hexId('f'), "Media/PhotoData/Photos.sqliteX", "MediaDomain"},
                {QStringLiteral("0123456789abcdef0123456789abcdef0123456g"),
                 "Media/PhotoData/Photos.sqlite", "CameraRollDomain"},
                {hexId('1'), "Media/PhotoData/Photos.sqlite", "AppDomain-evil"}},
               {db, shm, hexId('d'), hexId('e'), hexId('f'), hexId('1')});
    // Taken after the backup is built and before the extraction, and one level above the backup,
    // so a file written beside it would show as well.
    const QStringList before = treeOf(top.filePath(QStringLiteral("Backups")));

    const QString path = corvane::test::waitFor(PhotosDbParser().extractFromBackup(backup, work));
    EXPECT_EQ(path, work + QStringLiteral("/Photos.sqlite"));
    // The stored -wal is missing: the database is still yielded.
    EXPECT_EQ(filesIn(work), (QStringList{"Photos.sqlite", "Photos.sqlite-shm"}));
    // The expected content is `aaaa`. The row of the foreign domain has the same target name but
    // would have brought `1111`.
    EXPECT_EQ(readAll(path), db.right(4));
    EXPECT_EQ(treeOf(top.filePath(QStringLiteral("Backups"))), before)
        << "the backup folder is only read (no -wal/-shm left beside Manifest.db)";
    // Searches the whole scratch folder, as the `..` path in row d could have ended anywhere in
    // it.
    EXPECT_EQ(treeOf(top.path()).filter(QStringLiteral("escape")), QStringList());
}

namespace {

// The paths are taken by value so that the coroutine frame holds its own copies while it is
// suspended. `finished` is a plain pointer and must outlive the task.
QCoro::Task<QString> extractNoting(QString backup, QString work, bool* finished) {
    // The temporary parser lives until the end of this full expression, so it is still there when
    // the coroutine resumes.
    const QString path = co_await PhotosDbParser().extractFromBackup(backup, work);
    *finished = true;
    co_return path;
}

}  // namespace

// A large database (hundreds of megabytes on a big phone) is copied off the
// event loop: a timer keeps firing while the copy runs. Done on the caller's
// thread, the copy would be over before the loop turned even once.
TEST(PhotosDbExtract, FromBackupCopiesOffTheEventLoop) {
    corvane::ScratchDir top;
    const QString backup = top.filePath(QStringLiteral("UDID"));
    const QString db = hexId('a');
    makeBackup(backup, {{db, "Media/PhotoData/Photos.sqlite", "CameraRollDomain"}}, {db});
    constexpr qint64 kLarge = 192LL * 1024 * 1024;
    {
        // The block closes the file before the extraction starts. Growing the small file made by
        // makeBackup() keeps its first four bytes and adds zeros up to 192 MiB.
        QFile stored(backup + QLatin1Char('/') + db.left(2) + QLatin1Char('/') + db);
        ASSERT_TRUE(stored.open(QIODevice::ReadWrite));
        ASSERT_TRUE(stored.resize(kLarge));  // sparse: cheap to make, still copied byte by byte
    }
    bool finished = false;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(2);
    // Ticks after the copy has finished do not count; otherwise later turns of the loop could make
    // a blocking copy pass.
    QObject::connect(&timer, &QTimer::timeout, [&] { ticks += finished ? 0 : 1; });
    timer.start();
    const QString work = top.filePath(QStringLiteral("work"));
    const QString path = corvane::test::waitFor(extractNoting(backup, work, &finished));
    EXPECT_GE(ticks, 2) << "the event loop stood still during the copy";
    EXPECT_EQ(QFileInfo(path).size(), kLarge);
}

TEST(PhotosDbExtract, FromBackupFailures) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        QString message;
    };
    // The second manifest is 8192 equal bytes, which lack the SQLite file header, so SQLite itself
    // supplies the end of that message. In the third case only the `-wal` is stored: a log without
    // its database is not enough.
    const Case cases[] = {
        {"no manifest", [](const QString& dir) { QDir().mkpath(dir); },
         QStringLiteral("Manifest.db not found")},
        {"encrypted manifest",
         [](const QString& dir) {
             QDir().mkpath(dir);
             QFile file(dir + QStringLiteral("/Manifest.db"));
             file.open(QIODevice::WriteOnly);
             file.write(QByteArray(8192, '\x5a'));
         },
         QStringLiteral("Manifest.db unreadable (encrypted backup?): file is not a database")},
        {"no stored database",
         [](const QString& dir) {
             makeBackup(dir, {{hexId('a'), "Media/PhotoData/Photos.sqlite", "CameraRollDomain"},
                              {hexId('b'), "Media/PhotoData/Photos.sqlite-wal", "CameraRollDomain"}},
                        {hexId('b')});
         },
         QStringLiteral("Photos.sqlite not found in backup")},
    };
    for (const Case& c : cases) {
        corvane::ScratchDir top;
        const QString backup = top.filePath(QStringLiteral("UDID"));
        c.make(backup);
        try {
            corvane::test::waitFor(PhotosDbParser().extractFromBackup(backup, top.filePath(QStringLiteral("work"))));
            // Reached only when the extraction returned normally. An exception of another type is
            // not caught here and fails the test as well.
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const PhotosDbException& e) {
            EXPECT_EQ(e.message(), c.message) << c.name;
        }
    }
}

TEST(PhotosDbExtract, ManifestRowsAreOutsideInput) {
    struct Case {
        QString fileId;
        QString relativePath;
        QString stored;  // empty: skipped
        QString name;
    };
    // Exactly forty hex digits in mixed case, so both cases must be accepted. Its first two
    // characters give the folder `01`.
    const QString id = QStringLiteral("0123456789abcdefABCDEF0123456789abcdef01");
    // The part after the last slash must be exactly one of the three file names: a trailing slash,
    // `..`, backslashes or a lower-case `photos` are refused, while a bare name without folders is
    // accepted. The later ids break one rule each: 39 or 41 characters, or forty characters with
    // dots or a slash among them.
    const Case cases[] = {
        {id, "Media/PhotoData/Photos.sqlite", "01/" + id, "Photos.sqlite"},
        {id, "Media/PhotoData/Photos.sqlite-wal", "01/" + id, "Photos.sqlite-wal"},
        {id, "Photos.sqlite-shm", "01/" + id, "Photos.sqlite-shm"},
        {id, "Media/PhotoData/Photos.sqlite/..", "", ""},
        {id, "Media/PhotoData/Photos.sqlite/", "", ""},
        {id, "Media/PhotoData/Photos.sqlite\\..\\x", "", ""},
        {id, "Media/PhotoData/photos.sqlite", "", ""},
        {id.left(39), "Media/PhotoData/Photos.sqlite", "", ""},
        {id + "0", "Media/PhotoData/Photos.sqlite", "", ""},
        {"../" + id.mid(3), "Media/PhotoData/Photos.sqlite", "", ""},
        {id.left(39) + "/", "Media/PhotoData/Photos.sqlite", "", ""},
    };
    for (const Case& c : cases) {
        const auto file = PhotosDbParser::backupFileFor(c.fileId, c.relativePath);
        EXPECT_EQ(file.has_value(), !c.stored.isEmpty()) << c.fileId.toStdString() << " " << c.relativePath.toStdString();
        if (file) {
            EXPECT_EQ(file->storedPath, c.stored);
            EXPECT_EQ(file->name, c.name);
        }
    }
}
