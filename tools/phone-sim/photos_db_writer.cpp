/*
 * Turns a list of media records into a Photos database plus optional thumbnails. Records first
 * become numbered asset rows, some get flags, and then tables, assets, albums, links and key
 * counters are written in that order. A layout chosen from the iOS version supplies table
 * definitions and entity numbers, so the same row descriptions serve both generations. One seeded
 * generator feeds every random choice, so adding, removing or moving a draw changes all later
 * ones. The database wrapper remembers its first error and skips later writes, which lets the long
 * sequence check for failure once, near the end.
 */
#include "photos_db_writer.h"

#include "photos_db_schema.h"
#include "sim.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <variant>

namespace phonesim {

namespace {

// Subtracted from Unix seconds to get database dates: 1672563600 becomes 694256400.
constexpr int64_t kCoreDataEpoch = 978307200;  // 2001-01-01 00:00:00 UTC

using Value = std::variant<std::nullptr_t, int64_t, double, std::string>;

// Entity numbers and the album join table of one database generation.
struct Layout {
    const char* assetTable;
    const char* assetDdl;
    const char* attributesDdl;
    const char* albumDdl;
    int assetEnt;       // entity of asset rows
    // Differs from assetEnt in the older layout, where rows carry 35 but the join column is named
    // after 34.
    int assetJoinEnt;   // entity named by the join table's asset column
    int albumEnt;       // entity of user albums; numbers the join table
    int folderEnt;
    int smartEnt;
};

// Versions up to 13 share one layout. From 14 on, folder and smart album entities sit at fixed
// distances from the album entity: version 17 gives 28 for albums, 36 for folders and 35 for smart
// albums.
Layout layoutFor(int iosMajor) {
    if (iosMajor <= 13)
        return {"ZGENERICASSET", kIos13Asset, kIos13Attributes, kIos13Album, 35, 34, 26, 31, 31};
    // The album entity moved with the model versions: 26 (iOS 14), 27 (15),
    // 28 (16 and 17), 33 (iOS 26; used for 18 and later).
    const int albumEnt = iosMajor == 14 ? 26 : iosMajor == 15 ? 27 : iosMajor <= 17 ? 28 : 33;
    return {"ZASSET", kIos14Asset, kIos14Attributes, kIos14Album, 3, 3, albumEnt, albumEnt + 8, albumEnt + 7};
}

// Owns one SQLite connection and its cached insert statements. After the first failure exec() and
// insert() do nothing, so error() keeps the original cause.
class Db {
public:
    explicit Db(const fs::path& path) {
        if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK)
            m_error = sqlite3_errmsg(m_db);
    }
    // sqlite3_close refuses to close a connection that still has prepared statements, so
    // finalize() has to run before destruction.
    ~Db() { sqlite3_close(m_db); }
    // A copy would close the same connection a second time.
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* handle() const { return m_db; }
    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

    void exec(const std::string& sql) {
        if (!ok())
            return;
        char* msg = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
            // The statement is cut to 80 characters to keep the message readable. SQLite allocated
            // msg, so it is released with sqlite3_free.
            m_error = std::string(msg ? msg : "sqlite error") + " in: " + sql.substr(0, 80);
            sqlite3_free(msg);
        }
    }

    // Column 1 of each table_info row is the column name. An unknown table gives an empty list
    // rather than an error.
    std::vector<std::string> columns(const std::string& table) {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, ("PRAGMA table_info(" + table + ")").c_str(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        sqlite3_finalize(st);
        return out;
    }

    // Inserts one row; columns the table does not have are left out, so one
    // description of a row serves both database generations.
    void insert(const std::string& table, const std::map<std::string, Value>& row) {
        if (!ok())
            return;
        // The column set is read at the first insert and then reused, so a table needs its final
        // columns before any row goes in.
        auto& cols = m_columns[table];
        if (cols.empty())
            for (auto& c : columns(table))
                cols.insert(c);
        std::string names, marks;
        std::vector<const Value*> values;
        // The map iterates in name order, so rows with the same keys always produce the same SQL
        // text and share one cached statement. A Z_PRIMARYKEY row gives "Z_ENT, Z_MAX, Z_NAME,
        // Z_SUPER" with four marks. The collected pointers refer into row and are used only during
        // this call.
        for (const auto& [name, value] : row) {
            if (!cols.count(name))
                continue;
            names += (names.empty() ? "" : ", ") + name;
            marks += marks.empty() ? "?" : ", ?";
            values.push_back(&value);
        }
        const std::string sql = "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
        // A reference into the cache: a new entry starts as null, and preparing through it stores
        // the statement for the next row.
        sqlite3_stmt*& st = m_statements[sql];
        if (!st && sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            m_error = sqlite3_errmsg(m_db);
            return;
        }
        // A statement that has already run must be reset before SQLite accepts new bindings. Old
        // bindings survive the reset, but the loop below overwrites each of them.
        sqlite3_reset(st);
        for (size_t i = 0; i < values.size(); i++) {
            // SQLite numbers parameters from 1, while values starts at 0.
            const int idx = static_cast<int>(i) + 1;
            const Value& v = *values[i];
            if (std::holds_alternative<int64_t>(v))
                sqlite3_bind_int64(st, idx, std::get<int64_t>(v));
            else if (std::holds_alternative<double>(v))
                sqlite3_bind_double(st, idx, std::get<double>(v));
            else if (std::holds_alternative<std::string>(v))
                sqlite3_bind_text(st, idx, std::get<std::string>(v).c_str(), -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(st, idx);
        }
        if (sqlite3_step(st) != SQLITE_DONE)
            m_error = sqlite3_errmsg(m_db);
    }

    // Ends the cached statements so the connection can close. The map is emptied too, so a later
    // insert() would prepare afresh instead of using a dead pointer.
    void finalize() {
        for (auto& [sql, st] : m_statements)
            sqlite3_finalize(st);
        m_statements.clear();
    }

private:
    sqlite3* m_db = nullptr;
    std::string m_error;
    std::map<std::string, std::set<std::string>> m_columns;
    std::map<std::string, sqlite3_stmt*> m_statements;
};

// Builds upper-case hex groups of 8, 4, 4, 4 and 12 digits. Each call takes 32 draws from the
// shared generator.
std::string uuid(std::mt19937_64& rng) {
    static const char* hex = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 32; i++) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            s += '-';
        s += hex[rng() % 16];
    }
    return s;
}

// Points at a record without owning it, so the vector holding that record must neither reallocate
// nor go away while rows are in use.
struct AssetRow {
    const MediaRecord* record;
    int64_t pk;
    bool hidden = false;
    bool favorite = false;
    bool trashed = false;
};

}  // namespace

std::string writePhotosDatabase(const fs::path& media, const std::vector<MediaRecord>& records, const DbOptions& o,
                                const std::function<const std::string&(int)>& thumbFor) {
    const Layout L = layoutFor(o.iosMajor);
    // The record count is part of the seed: seed 1 with 10 records starts from 7929.
    std::mt19937_64 rng(o.seed * 7919ULL + records.size());

    // Asset rows: every photo, video and live still; live videos only for
    // the first `liveRows` live pairs; then rows whose file is missing.
    std::vector<MediaRecord> missing;
    int liveTotal = 0;
    for (const auto& r : records)
        liveTotal += r.kind == MediaKind::LiveVideo ? 1 : 0;
    // A negative setting means half, rounded down, so 5 live videos give 2 rows. Larger requests
    // are capped at the number that exist.
    const int liveRows = o.liveRows < 0 ? liveTotal / 2 : std::min(o.liveRows, liveTotal);
    int lastNumber = static_cast<int>(records.size());
    int64_t lastTime = records.empty() ? 1672563600 : records.back().unixTime;
    for (int i = 0; i < o.missing; i++) {
        MediaRecord m;
        m.folder = "DCIM/100APPLE";
        char name[24];
        // Numbering continues from the record count and stays within 1 to 9999: 12 records make
        // the first name IMG_0013.JPG, and 9999 records wrap to IMG_0001.JPG.
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", (lastNumber + i) % 9999 + 1);
        m.name = name;
        m.uti = "public.jpeg";
        m.unixTime = lastTime + 3600 * (i + 1);
        m.size = 1000 + i;
        m.width = 256;
        m.height = 192;
        m.onDisk = false;
        missing.push_back(m);
    }
    std::vector<AssetRow> rows;
    int liveSeen = 0;
    int64_t pk = 0;
    for (const auto& r : records) {
        // The counter advances only for live videos, because the kind is tested first. Skipped
        // videos use up no key, so keys stay consecutive.
        if (r.kind == MediaKind::LiveVideo && liveSeen++ >= liveRows)
            continue;
        rows.push_back({&r, ++pk});
    }
    // Pointers are taken only now that missing is complete, since growing it could move its
    // elements. At the end pk equals the number of asset rows.
    for (const auto& m : missing)
        rows.push_back({&m, ++pk});

    // Flags on distinct, shuffled assets that have a file.
    std::vector<size_t> eligible;
    for (size_t i = 0; i < rows.size(); i++)
        if (rows[i].record->onDisk && rows[i].record->kind != MediaKind::LiveVideo)
            eligible.push_back(i);
    std::shuffle(eligible.begin(), eligible.end(), rng);
    size_t next = 0;
    // All three calls advance the same position, so no asset gets two flags, and earlier calls
    // have priority. With 5 eligible assets and 3 requested of each flag, 3 are trashed, 2 hidden
    // and none favorite.
    auto take = [&](int n, bool AssetRow::*flag) {
        for (int k = 0; k < n && next < eligible.size(); k++)
            rows[eligible[next++]].*flag = true;
    };
    take(o.trashed, &AssetRow::trashed);
    take(o.hidden, &AssetRow::hidden);
    take(o.favorite, &AssetRow::favorite);

    const fs::path dir = media / "PhotoData";
    fs::create_directories(dir);
    const fs::path path = dir / "Photos.sqlite";
    // The side files go as well, because SQLite could otherwise try to apply an old journal or log
    // to the new database. An absent file is not an error here.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        fs::remove(path.string() + suffix);
    Db db(path);
    // The journal mode has to be chosen outside a transaction, so this comes before any BEGIN.
    db.exec(o.wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
    db.exec("CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER)");
    db.exec("CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB)");
    db.exec(L.assetDdl);
    db.exec(L.attributesDdl);
    db.exec(L.albumDdl);
    // The indexes readers rely on (the phone keeps many more).
    db.exec("CREATE INDEX ZADDITIONALASSETATTRIBUTES_ZASSET_INDEX ON ZADDITIONALASSETATTRIBUTES (ZASSET)");
    db.exec(std::string("CREATE INDEX Z_Asset_compoundIndex2 ON ") + L.assetTable +
            " (ZDIRECTORY COLLATE BINARY ASC, ZFILENAME COLLATE BINARY ASC)");
    db.exec("CREATE INDEX ZGENERICALBUM_ZPARENTFOLDER_INDEX ON ZGENERICALBUM (ZPARENTFOLDER)");
    // Version 17 yields table Z_28ASSETS with columns Z_28ALBUMS, Z_3ASSETS and Z_FOK_3ASSETS;
    // version 13 yields Z_26ASSETS with Z_26ALBUMS, Z_34ASSETS and Z_FOK_34ASSETS.
    const std::string join = "Z_" + std::to_string(L.albumEnt) + "ASSETS";
    const std::string albumCol = "Z_" + std::to_string(L.albumEnt) + "ALBUMS";
    const std::string assetCol = "Z_" + std::to_string(L.assetJoinEnt) + "ASSETS";
    const std::string fokCol = "Z_FOK_" + std::to_string(L.assetJoinEnt) + "ASSETS";
    // The two-column key allows an asset in many albums but only once in each.
    db.exec("CREATE TABLE " + join + " ( " + albumCol + " INTEGER, " + assetCol + " INTEGER, " + fokCol +
            " INTEGER, PRIMARY KEY (" + albumCol + ", " + assetCol + ") )");
    db.exec("CREATE INDEX " + join + "_" + assetCol + "_INDEX ON " + join + " (" + assetCol + ", " + albumCol + ")");
    db.exec("INSERT INTO Z_METADATA VALUES (1, '" + uuid(rng) + "', NULL)");

    // With --wal the last tenth of the assets and the album links are
    // written after a checkpoint, so they live only in the -wal file.
    const size_t walFrom = o.wal ? rows.size() - rows.size() / 10 : rows.size();
    // Writes rows from up to but not including to, in one transaction, which spares SQLite a
    // separate commit per insert.
    auto writeAssets = [&](size_t from, size_t to) {
        db.exec("BEGIN");
        for (size_t i = from; i < to; i++) {
            const AssetRow& a = rows[i];
            const MediaRecord& r = *a.record;
            const bool video = r.kind == MediaKind::Video || r.kind == MediaKind::LiveVideo;
            const double created = static_cast<double>(r.unixTime - kCoreDataEpoch);
            // About three assets in four get a position. The others skip both coordinate draws,
            // which shifts the random values of later rows.
            const bool located = (rng() % 4) != 0;
            // Braced entries are evaluated in order, so the UUID, latitude and longitude take
            // their draws in the order listed here.
            std::map<std::string, Value> row = {
                {"Z_PK", a.pk},
                {"Z_ENT", int64_t(L.assetEnt)},
                {"Z_OPT", int64_t(1)},
                {"ZKIND", int64_t(video ? 1 : 0)},
                {"ZKINDSUBTYPE", int64_t(r.kind == MediaKind::LiveStill ? 2 : 0)},
                {"ZPLAYBACKSTYLE", int64_t(video ? 4 : r.kind == MediaKind::LiveStill ? 3 : 1)},
                {"ZSAVEDASSETTYPE", int64_t(3)},
                {"ZCOMPLETE", int64_t(1)},
                {"ZVISIBILITYSTATE", int64_t(0)},
                {"ZFILENAME", r.name},
                {"ZDIRECTORY", r.folder},
                {"ZUNIFORMTYPEIDENTIFIER", r.uti},
                {"ZUUID", uuid(rng)},
                {"ZDATECREATED", created},
                {"ZADDEDDATE", created + 5},
                {"ZMODIFICATIONDATE", created + 5},
                {"ZWIDTH", int64_t(r.width)},
                {"ZHEIGHT", int64_t(r.height)},
                {"ZDURATION", video ? r.duration : 0.0},
                // -180.0 is the database's "no location".
                {"ZLATITUDE", located ? 35.6892 + (rng() % 1000) / 10000.0 : -180.0},
                {"ZLONGITUDE", located ? 51.3890 + (rng() % 1000) / 10000.0 : -180.0},
                {"ZHIDDEN", int64_t(a.hidden ? 1 : 0)},
                {"ZFAVORITE", int64_t(a.favorite ? 1 : 0)},
                {"ZTRASHEDSTATE", int64_t(a.trashed ? 1 : 0)},
                {"ZTRASHEDDATE", a.trashed ? Value(created + 86400) : Value(nullptr)},
                {"ZADDITIONALATTRIBUTES", a.pk},
            };
            db.insert(L.assetTable, row);
            // This row reuses the asset's key, and the two tables point at each other through
            // ZADDITIONALATTRIBUTES and ZASSET. The offset of 12600 seconds is 3.5 hours, matching
            // the zone name.
            db.insert("ZADDITIONALASSETATTRIBUTES", {
                {"Z_PK", a.pk},
                {"Z_ENT", int64_t(1)},
                {"Z_OPT", int64_t(1)},
                {"ZASSET", a.pk},
                {"ZORIGINALFILESIZE", r.size},
                {"ZORIGINALFILENAME", r.name},
                {"ZORIGINALWIDTH", int64_t(r.width)},
                {"ZORIGINALHEIGHT", int64_t(r.height)},
                {"ZTIMEZONEOFFSET", int64_t(12600)},
                {"ZTIMEZONENAME", std::string("GMT+0330")},
            });
        }
        db.exec("COMMIT");
    };
    writeAssets(0, walFrom);
    // Moves everything written so far into the main file and empties the log, so it must come
    // before the remaining assets and albums.
    if (o.wal)
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");

    // Albums: untitled system rows as the phone keeps them, then the user's.
    struct AlbumRow {
        int64_t pk;
        int ent;
        int kind;
        std::string title;
        bool trashed;
        // 0 means no parent and is stored as NULL, as is an empty title.
        int64_t parent;
    };
    std::vector<AlbumRow> albums;
    // Folders, system albums and user albums share this counter because they all land in one
    // table. Its final value becomes the album maximum in Z_PRIMARYKEY.
    int64_t apk = 0;
    albums.push_back({++apk, L.folderEnt, 3998, "", false, 0});
    const int64_t rootFolder = ++apk;
    albums.push_back({rootFolder, L.folderEnt, 3999, "", false, 0});
    for (int kind : {1505, 1506, 1552})
        albums.push_back({++apk, L.smartEnt, kind, "", false, rootFolder});
    std::vector<std::pair<int64_t, std::vector<int64_t>>> members;
    std::vector<int64_t> liveAssets;  // not trashed, with a file
    // Follows the shuffled order of eligible. Hidden assets remain candidates for albums.
    for (size_t i : eligible)
        if (!rows[i].trashed)
            liveAssets.push_back(rows[i].pk);
    if (o.albums > 0) {
        const int64_t folder = ++apk;
        albums.push_back({folder, L.folderEnt, 4000, "Trips", false, rootFolder});
        for (int k = 0; k < o.albums; k++) {
            const int64_t id = ++apk;
            const std::string title = k == 0 ? "  Trip to Shiraz  " : "Album " + std::to_string(k + 1);
            albums.push_back({id, L.albumEnt, 2, title, false, k == 0 ? folder : rootFolder});
            // Shuffling a copy and cutting it short picks distinct assets at random. The size is 1
            // to 12, limited by what exists: a draw of 7 with 3 assets gives 3, and no assets
            // gives an empty album.
            std::vector<int64_t> m = liveAssets;
            std::shuffle(m.begin(), m.end(), rng);
            m.resize(std::min<size_t>(m.size(), 1 + rng() % 12));
            std::sort(m.begin(), m.end());
            members.emplace_back(id, m);
        }
        albums.push_back({++apk, L.albumEnt, 2, "Empty Album", false, rootFolder});
        const int64_t deleted = ++apk;
        albums.push_back({deleted, L.albumEnt, 2, "Deleted Album", true, rootFolder});
        if (!liveAssets.empty())
            members.emplace_back(deleted, std::vector<int64_t>{liveAssets.front()});
    }
    // These rows draw their random values after the albums did, so one seed can give different
    // contents with and without the log option.
    if (o.wal)
        writeAssets(walFrom, rows.size());
    db.exec("BEGIN");
    for (const auto& a : albums) {
        db.insert("ZGENERICALBUM", {
            {"Z_PK", a.pk},
            {"Z_ENT", int64_t(a.ent)},
            {"Z_OPT", int64_t(1)},
            {"ZKIND", int64_t(a.kind)},
            {"ZTITLE", a.title.empty() ? Value(nullptr) : Value(a.title)},
            {"ZTRASHEDSTATE", int64_t(a.trashed ? 1 : 0)},
            {"ZPARENTFOLDER", a.parent ? Value(a.parent) : Value(nullptr)},
            {"ZUUID", uuid(rng)},
        });
    }
    // Order values restart for each album and rise by 1024: 1024, 2048, 3072. Members were sorted
    // by key, so album order follows asset keys.
    for (const auto& [album, assets] : members) {
        int64_t fok = 0;
        for (int64_t asset : assets)
            db.insert(join, {{albumCol, album}, {assetCol, asset}, {fokCol, (fok += 1024)}});
    }
    // Pairs each entity with the highest key in use. The asset entry takes the join table's
    // number, so in the older layout GenericAsset is listed as 34.
    const std::vector<std::pair<std::string, std::pair<int, int64_t>>> keys = {
        {"AdditionalAssetAttributes", {1, pk}},
        {L.assetEnt == 3 ? "Asset" : "GenericAsset", {L.assetJoinEnt, pk}},
        {"Album", {L.albumEnt, apk}},
    };
    for (const auto& [name, ent] : keys)
        db.insert("Z_PRIMARYKEY", {{"Z_ENT", int64_t(ent.first)}, {"Z_NAME", name}, {"Z_SUPER", int64_t(0)}, {"Z_MAX", ent.second}});
    db.exec("COMMIT");
    // Runs before the error check so that the early return can also close the connection. After an
    // earlier failure COMMIT was skipped, and closing rolls back the open transaction.
    db.finalize();
    if (!db.ok())
        return "Photos.sqlite: " + db.error();
    if (o.wal) {
        // Keep the -wal and -shm files on close, as a running phone does.
        int off = 0;
        // Has to be set while the connection is open; the destructor closes it when this function
        // returns.
        sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &off);
    }

    // The phone's own thumbnails for a share of the items.
    if (o.thumbs > 0) {
        std::vector<size_t> withThumb;
        // Trashed and hidden items count towards the share; missing files and live videos do not.
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i].record->onDisk && rows[i].record->kind != MediaKind::LiveVideo)
                withThumb.push_back(i);
        std::shuffle(withThumb.begin(), withThumb.end(), rng);
        // Rounds to the nearest count with halves going up: a share of 0.25 of 10 items gives 3.
        withThumb.resize(static_cast<size_t>(std::llround(o.thumbs * static_cast<double>(withThumb.size()))));
        for (size_t i : withThumb) {
            const MediaRecord& r = *rows[i].record;
            // The media file's name becomes a directory here, as in
            // Thumbnails/V2/DCIM/100APPLE/IMG_0001.HEIC/5005.JPG.
            const fs::path tdir = dir / "Thumbnails" / "V2" / r.folder / r.name;
            fs::create_directories(tdir);
            // A failure here stops the remaining thumbnails, but the database rows are already
            // committed.
            if (!writeFile(tdir / "5005.JPG", thumbFor(r.variant)))
                return "cannot write " + (tdir / "5005.JPG").string();
        }
    }
    return {};
}

}  // namespace phonesim
