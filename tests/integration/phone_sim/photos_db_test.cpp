// The simulated phone's Photos.sqlite agrees with its DCIM files, in both
// database generations, with the side files and thumbnails asked for.
#include "core/platform/scratch_dir.h"
#include "sim_runner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

using simtest::SimRoot;

// A read-only view of a working copy (the -wal file travels along).
class DbCopy {
public:
    DbCopy(const QString& photoData, bool withSideFiles) {
        // The empty suffix stands for the main file, which is copied in either case. withSideFiles
        // decides only about -wal and -shm.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            if (!withSideFiles && *suffix)
                continue;
            QFile::copy(photoData + "/Photos.sqlite" + suffix, m_dir.path() + "/Photos.sqlite" + suffix);
        }
        // Opening a database in WAL mode can require writing its side files, hence the read-write
        // flag. It acts on the copy, so the phone's own files stay as they were made.
        sqlite3_open_v2(QFile::encodeName(m_dir.path() + "/Photos.sqlite").constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    }
    // The destructor body runs before m_dir is destroyed, so the database is closed while its
    // folder still exists. rows() finalizes its statements, which sqlite3_close needs to succeed.
    ~DbCopy() { sqlite3_close(m_db); }

    // Returns each value as text, with SQL NULL as a null string. A statement that does not
    // compile fails the test and gives an empty list, so callers need no error check.
    QList<QStringList> rows(const QString& sql) const {
        QList<QStringList> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(m_db) << " in " << sql.toStdString();
            return out;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); i++)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            out << row;
        }
        sqlite3_finalize(st);
        return out;
    }
    // Gives -1 when there is no row, which a count can never be. A NULL result, such as sum() over
    // an empty table, becomes 0.
    long long number(const QString& sql) const {
        const auto r = rows(sql);
        return r.isEmpty() ? -1 : r.first().value(0).toLongLong();
    }

private:
    corvane::ScratchDir m_dir;
    sqlite3* m_db = nullptr;
};

struct Layout {
    const char* name;
    QStringList extraArgs;
    QString assetTable;
    // Three parts separated by colons, the join table's name first. The test splits them into
    // join[0] to join[2].
    QString joinPattern;  // album column, asset column
};

TEST(PhoneSimPhotosDb, AgreesWithTheCameraRollInBothLayouts) {
    const QList<Layout> layouts = {
        {"iOS 17", {}, "ZASSET", "Z_28ASSETS:Z_28ALBUMS:Z_3ASSETS"},
        {"iOS 13", {"--ios-layout", "13"}, "ZGENERICASSET", "Z_26ASSETS:Z_26ALBUMS:Z_34ASSETS"},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        SimRoot sim;
        const QString udid = sim.make(QStringList{"--folders", "2", "--photos", "30", "--heic", "5", "--videos", "6", "--live", "4",
                                                  "--live-rows", "1", "--hidden", "3", "--favorite", "4", "--trashed", "2",
                                                  "--albums", "3", "--missing", "2", "--thumbs", "0.5"} + l.extraArgs);
        ASSERT_FALSE(udid.isEmpty());
        const QString media = sim.media(udid);
        DbCopy db(media + "/PhotoData", false);
        const QString t = l.assetTable;
        // 43 rows: 30 photos, 6 videos, 4 live items with one row each although they have two
        // files, 1 from --live-rows, and 2 whose files are missing.
        EXPECT_EQ(db.number("SELECT count(*) FROM " + t), 30 + 6 + 4 + 1 + 2);
        EXPECT_EQ(db.number("SELECT sum(ZHIDDEN) FROM " + t), 3);
        EXPECT_EQ(db.number("SELECT sum(ZFAVORITE) FROM " + t), 4);
        EXPECT_EQ(db.number("SELECT sum(ZTRASHEDSTATE) FROM " + t), 2);
        EXPECT_EQ(db.number("SELECT count(*) FROM " + t + " WHERE ZKINDSUBTYPE = 2"), 4);

        // Every row with a file matches it by folder, name, size and date.
        int missing = 0;
        for (const QStringList& r : db.rows("SELECT a.ZDIRECTORY, a.ZFILENAME, x.ZORIGINALFILESIZE, a.ZDATECREATED FROM " + t +
                                            " a JOIN ZADDITIONALASSETATTRIBUTES x ON x.ZASSET = a.Z_PK")) {
            const QFileInfo fi(media + "/" + r[0] + "/" + r[1]);
            if (!fi.exists()) {
                // Rows without a file are counted, not failed, and the total must match --missing
                // 2. The row added by --live-rows must therefore name a file that exists.
                missing++;
                continue;
            }
            EXPECT_EQ(fi.size(), r[2].toLongLong()) << r[1].toStdString();
            // ZDATECREATED counts seconds from 2001-01-01 UTC, while Qt counts from 1970. The
            // constant is the distance between the two: a stored 0 would be 978307200 in Unix
            // time.
            EXPECT_EQ(fi.lastModified().toSecsSinceEpoch(), qRound64(r[3].toDouble()) + 978307200) << r[1].toStdString();
        }
        EXPECT_EQ(missing, 2);

        // Albums: user albums (one empty, one trashed), folders, system rows.
        EXPECT_EQ(db.number("SELECT count(*) FROM ZGENERICALBUM WHERE ZKIND = 2"), 3 + 2);
        EXPECT_EQ(db.number("SELECT count(*) FROM ZGENERICALBUM WHERE ZKIND = 2 AND ZTRASHEDSTATE = 1"), 1);
        EXPECT_EQ(db.number("SELECT count(*) FROM ZGENERICALBUM WHERE ZKIND IN (3999, 4000, 1505, 1552)"), 4);
        const QStringList join = l.joinPattern.split(':');
        // In LIKE a bare underscore matches any character. The escape makes it literal, so only
        // names that begin with "Z_" qualify.
        const auto tables = db.rows("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'Z\\_%ASSETS' ESCAPE '\\'");
        ASSERT_EQ(tables.size(), 1);
        EXPECT_EQ(tables.first().first(), join[0]);
        // count(column) skips NULLs, so this proves that the album column exists and is filled in.
        EXPECT_GT(db.number("SELECT count(" + join[1] + ") FROM " + join[0]), 0);
        // The inner join drops entries whose asset does not exist. Equal counts mean that every
        // entry points to a real row.
        EXPECT_EQ(db.number("SELECT count(*) FROM " + join[0] + " j JOIN " + t + " a ON a.Z_PK = j." + join[2]),
                  db.number("SELECT count(*) FROM " + join[0]));

        // The phone's own thumbnails: half of the items that have a file.
        int thumbs = 0;
        QDirIterator it(media + "/PhotoData/Thumbnails/V2/DCIM", {"5005.JPG"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // A thumbnail lies in a folder named after its item.
            // V2/DCIM/100APPLE/IMG_0001.JPG/5005.JPG gives DCIM/100APPLE/IMG_0001.JPG, which is
            // then looked up under media.
            const QString item = QFileInfo(path).dir().path().mid((media + "/PhotoData/Thumbnails/V2/").size());
            EXPECT_TRUE(QFileInfo::exists(media + "/" + item)) << item.toStdString();
            thumbs++;
        }
        // 40 items have a file of their own, and --thumbs 0.5 covers 20 of them. Live clips and
        // rows without files do not add to the number.
        EXPECT_EQ(thumbs, (30 + 6 + 4) / 2);
        EXPECT_FALSE(QFileInfo::exists(media + "/PhotoData/Photos.sqlite-wal"));
    }
}

TEST(PhoneSimPhotosDb, WalHoldsRowsTheMainFileLacks) {
    SimRoot sim;
    const QString udid = sim.make({"--photos", "40", "--albums", "2", "--wal"});
    const QString pd = sim.media(udid) + "/PhotoData";
    ASSERT_TRUE(QFileInfo::exists(pd + "/Photos.sqlite-wal"));
    ASSERT_TRUE(QFileInfo::exists(pd + "/Photos.sqlite-shm"));
    const DbCopy full(pd, true);
    const DbCopy alone(pd, false);
    EXPECT_EQ(full.number("SELECT count(*) FROM ZASSET"), 40);
    // Four of the 40 rows exist only in the -wal file, so a reader that copies just the main file
    // gets 36.
    EXPECT_EQ(alone.number("SELECT count(*) FROM ZASSET"), 36);
    EXPECT_GT(full.number("SELECT count(*) FROM ZGENERICALBUM"), 0);
    // The album table itself is in the main file, since the query would otherwise fail. Only its
    // rows are still in the -wal file.
    EXPECT_EQ(alone.number("SELECT count(*) FROM ZGENERICALBUM"), 0);
}

}  // namespace
