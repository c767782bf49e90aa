#include "services/photos_db_parser.h"

#include "core/sqlite/sqlite_database.h"
#include "core/sqlite/sqlite_error.h"
#include "core/sqlite/sqlite_statement.h"
#include "core/utils/local_time_converter.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

namespace {

// Core Data stores dates as seconds since 2001-01-01 00:00:00 UTC.
constexpr qint64 kCoreDataEpochMs = 978307200000LL;

// Doubles in [-2^63, 2^63) convert to qint64 without overflow.
constexpr double kInt64Bound = 9223372036854775808.0;

QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QStringList tableColumns(const SqliteDatabase& db, const QString& table) {
    SqliteStatement st(db, "PRAGMA table_info(" + quoteIdentifier(table).toUtf8() + ")");
    const int nameColumn = st.columnIndex("name");
    QStringList columns;
    while (st.step())
        columns.append(st.text(nameColumn).value_or(QString()));
    return columns;
}

// An integer value; a real is truncated toward zero; anything else (or a real
// no 64-bit integer can hold) gives none.
std::optional<qint64> intValue(const SqliteStatement& st, int column) {
    switch (st.type(column)) {
    case SQLITE_INTEGER:
        return st.int64(column);
    case SQLITE_FLOAT: {
        const double v = std::trunc(st.real(column));
        if (!std::isfinite(v) || v < -kInt64Bound || v >= kInt64Bound)
            return std::nullopt;
        return static_cast<qint64>(v);
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> realValue(const SqliteStatement& st, int column) {
    switch (st.type(column)) {
    case SQLITE_INTEGER:
        return static_cast<double>(st.int64(column));
    case SQLITE_FLOAT:
        return st.real(column);
    default:
        return std::nullopt;
    }
}

bool flagValue(const SqliteStatement& st, int column) {
    switch (st.type(column)) {
    case SQLITE_INTEGER:
        return st.int64(column) != 0;
    case SQLITE_FLOAT:
        return st.real(column) != 0.0;
    default:
        return false;
    }
}

// Seconds since the Core Data epoch, to the millisecond (halves away from
// zero), in local time. A value the date type cannot hold gives none.
std::optional<QDateTime> dateValue(const SqliteStatement& st, int column,
                                   LocalTimeConverter& localTime) {
    qint64 ms = 0;
    switch (st.type(column)) {
    case SQLITE_INTEGER:
        if (__builtin_mul_overflow(st.int64(column), qint64(1000), &ms))
            return std::nullopt;
        break;
    case SQLITE_FLOAT: {
        const double v = std::round(st.real(column) * 1000.0);
        if (!std::isfinite(v) || v < -kInt64Bound || v >= kInt64Bound)
            return std::nullopt;
        ms = static_cast<qint64>(v);
        break;
    }
    default:
        return std::nullopt;
    }
    qint64 sinceUnixEpoch = 0;
    if (__builtin_add_overflow(ms, kCoreDataEpochMs, &sinceUnixEpoch))
        return std::nullopt;
    QDateTime date = localTime.fromMSecsSinceEpoch(sinceUnixEpoch);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Latitude or longitude; -180.0 is the database's "no location".
std::optional<double> coordinateValue(const SqliteStatement& st, int column) {
    const std::optional<double> v = realValue(st, column);
    if (!v || std::isnan(*v) || *v == -180.0 || std::abs(*v) > 180.0)
        return std::nullopt;
    return v;
}

bool isAscii(std::string_view bytes) {
    unsigned char any = 0;
    for (const char c : bytes)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

char16_t asciiUpper(char c) {
    return static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
}

// The asset's key: the folder with backslashes turned into slashes, "/", the
// file name, all upper-cased. Plain ASCII names (nearly all of them) are
// written straight from SQLite's bytes; anything else takes QString's full
// Unicode upper-casing.
QString assetKey(std::string_view directory, std::string_view filename) {
    if (!isAscii(directory) || !isAscii(filename)) {
        QString dir = QString::fromUtf8(directory.data(), static_cast<qsizetype>(directory.size()));
        dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return (dir + QLatin1Char('/') +
                QString::fromUtf8(filename.data(), static_cast<qsizetype>(filename.size())))
            .toUpper();
    }
    QString key(static_cast<qsizetype>(directory.size() + 1 + filename.size()), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(key.data());
    for (const char c : directory)
        *out++ = c == '\\' ? u'/' : asciiUpper(c);
    *out++ = u'/';
    for (const char c : filename)
        *out++ = asciiUpper(c);
    return key;
}

// The asset statement looks up each asset's file size in
// ZADDITIONALASSETATTRIBUTES by its ZASSET column; without an index on that
// column every look-up reads the whole table, and the statement takes time
// growing with the square of the assets. The phone's own databases have the
// index; a file without one gets it (the parser works on a copy). Best
// effort: where the copy cannot be written the statement still runs, slowly,
// and any real fault of the file shows in the statements that follow.
void ensureAttributesIndex(const SqliteDatabase& db) {
    try {
        SqliteStatement existing(
            db,
            "SELECT 1 FROM pragma_index_list('ZADDITIONALASSETATTRIBUTES') AS l,"
            " pragma_index_info(l.name) AS i"
            " WHERE l.partial = 0 AND i.seqno = 0 AND i.name = 'ZASSET' LIMIT 1");
        if (existing.step())
            return;
        SqliteStatement create(db,
                               "CREATE INDEX IF NOT EXISTS CORVANE_ZADDITIONALASSETATTRIBUTES_ZASSET"
                               " ON ZADDITIONALASSETATTRIBUTES (ZASSET)");
        create.step();
    } catch (const SqliteError&) {
    }
}

int albumRank(AlbumKind kind) {
    switch (kind) {
    case AlbumKind::hidden: return 0;
    case AlbumKind::favorites: return 1;
    case AlbumKind::user: return 2;
    case AlbumKind::smart: return 3;
    case AlbumKind::folder: return 4;
    case AlbumKind::recentlyDeleted: return 5;
    }
    return 6;
}

QString columnOr(const QStringList& columns, const char* column, const char* fallback) {
    const QString name = QLatin1String(column);
    return columns.contains(name) ? name : QLatin1String(fallback);
}

// Column indexes of the asset statement's result.
enum AssetColumn { cPk, cFilename, cDirectory, cHidden, cFavorite, cTrashed, cCreated, cWidth,
                   cHeight, cDuration, cLat, cLon, cKind, cUti, cFsize };

QString assetStatement(const QString& table, const QStringList& columns, bool withFileSize) {
    const QString sep = QStringLiteral(",\n               ");
    QString sql = QStringLiteral("        SELECT a.Z_PK AS pk,\n               a.ZFILENAME AS filename,\n               ");
    sql += columnOr(columns, "ZDIRECTORY", "NULL") + QLatin1String(" AS directory") + sep;
    sql += columnOr(columns, "ZHIDDEN", "0") + QLatin1String(" AS hidden") + sep;
    sql += columnOr(columns, "ZFAVORITE", "0") + QLatin1String(" AS favorite") + sep;
    sql += columnOr(columns, "ZTRASHEDSTATE", "0") + QLatin1String(" AS trashed") + sep;
    sql += columnOr(columns, "ZDATECREATED", "NULL") + QLatin1String(" AS created") + sep;
    sql += columnOr(columns, "ZWIDTH", "NULL") + QLatin1String(" AS width") + sep;
    sql += columnOr(columns, "ZHEIGHT", "NULL") + QLatin1String(" AS height") + sep;
    sql += columnOr(columns, "ZDURATION", "NULL") + QLatin1String(" AS duration") + sep;
    sql += columnOr(columns, "ZLATITUDE", "NULL") + QLatin1String(" AS lat") + sep;
    sql += columnOr(columns, "ZLONGITUDE", "NULL") + QLatin1String(" AS lon") + sep;
    sql += columnOr(columns, "ZKIND", "NULL") + QLatin1String(" AS kind") + sep;
    sql += columnOr(columns, "ZUNIFORMTYPEIDENTIFIER", "NULL") + QLatin1String(" AS uti\n               ");
    sql += withFileSize
               ? QLatin1String(", (SELECT ZORIGINALFILESIZE FROM ZADDITIONALASSETATTRIBUTES x WHERE x.ZASSET = a.Z_PK) AS fsize")
               : QLatin1String(", NULL AS fsize");
    sql += QLatin1String("\n        FROM ") + table + QLatin1String(" a\n        WHERE a.ZFILENAME IS NOT NULL\n      ");
    return sql;
}

// The UTF-16 code units of `text`; they compare in the order QString's
// operators use (plain text order), without a call into the library.
std::u16string_view codeUnits(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.constData()), static_cast<size_t>(text.size())};
}

// One row of a join table: the album (numbered in the order the albums are
// first met) and the asset's index in the primary-key table.
struct Membership {
    quint32 album;
    quint32 keyIndex;
};

// Adds each membership's key to its album's set (the album numbered n is
// albums[slotOfAlbum[n]], or not listed when that is -1) and sets the cover
// keys. The memberships are taken in key order rather than album by album:
// the keys then come in the order they were made in memory, which keeps the
// work in the processor's caches.
void fillAlbumKeys(QList<Album>& albums, const std::vector<qsizetype>& slotOfAlbum,
                   const std::vector<Membership>& memberships,
                   const std::vector<std::pair<qint64, QString>>& keyByPk) {
    // The listed albums of key i: slots[first[i]] up to slots[first[i + 1]].
    std::vector<quint32> first(keyByPk.size() + 1, 0);
    for (const Membership& m : memberships) {
        if (slotOfAlbum[m.album] >= 0)
            ++first[m.keyIndex + 1];
    }
    for (size_t i = 1; i < first.size(); ++i)
        first[i] += first[i - 1];
    std::vector<quint32> slots(first.back());
    std::vector<quint32> next(first.begin(), first.end() - 1);
    for (const Membership& m : memberships) {
        if (slotOfAlbum[m.album] >= 0)
            slots[next[m.keyIndex]++] = static_cast<quint32>(slotOfAlbum[m.album]);
    }

    std::vector<const QString*> covers(static_cast<size_t>(albums.size()), nullptr);  // greatest keys
    for (size_t i = 0; i < keyByPk.size(); ++i) {
        if (first[i] == first[i + 1])
            continue;
        const QString& key = keyByPk[i].second;
        const std::u16string_view keyText = codeUnits(key);
        for (quint32 j = first[i]; j < first[i + 1]; ++j) {
            albums[slots[j]].assetKeys.insert(key);
            const QString*& cover = covers[slots[j]];
            if (!cover || codeUnits(*cover) < keyText)
                cover = &key;
        }
    }
    for (size_t i = 0; i < covers.size(); ++i) {
        if (covers[i])
            albums[static_cast<qsizetype>(i)].coverKey = *covers[i];
    }
}

PhotoDatabase readDatabase(const SqliteDatabase& db) {
    // 1. Tables, in the order SQLite lists them.
    QStringList tables;
    {
        SqliteStatement st(db, "SELECT name FROM sqlite_master WHERE type='table'");
        const int nameColumn = st.columnIndex("name");
        while (st.step())
            tables.append(st.text(nameColumn).value_or(QString()));
    }
    const QSet<QString> tableSet(tables.cbegin(), tables.cend());

    // 2.-4. Asset table, its columns and the file-size table.
    QString assetTable;
    if (tableSet.contains(QStringLiteral("ZASSET")))
        assetTable = QStringLiteral("ZASSET");
    else if (tableSet.contains(QStringLiteral("ZGENERICASSET")))
        assetTable = QStringLiteral("ZGENERICASSET");
    else
        throw PhotosDbException(QStringLiteral("No asset table found (unsupported iOS version)"));
    const QStringList assetColumns = tableColumns(db, assetTable);
    const QString attributesTable = QStringLiteral("ZADDITIONALASSETATTRIBUTES");
    const bool withFileSize =
        tableSet.contains(attributesTable) &&
        tableColumns(db, attributesTable).contains(QStringLiteral("ZORIGINALFILESIZE"));

    // 5.-6. Assets. The primary-key table is a list sorted by key (the rows
    // come in key order, so sorting is usually a no-op) searched by halves.
    if (withFileSize)
        ensureAttributesIndex(db);
    PhotoDatabase result;
    std::vector<std::pair<qint64, QString>> keyByPk;
    {
        // The rows are gathered first so that the map is sized once: growing
        // it would hash every key again.
        std::vector<AssetMeta> rows;
        LocalTimeConverter localTime;
        SqliteStatement st(db, assetStatement(assetTable, assetColumns, withFileSize).toUtf8());
        while (st.step()) {
            const std::string_view filename = st.utf8(cFilename);
            if (filename.empty())
                continue;
            AssetMeta& meta = rows.emplace_back();
            meta.key = assetKey(st.type(cDirectory) == SQLITE_NULL ? std::string_view("DCIM")
                                                                   : st.utf8(cDirectory),
                                filename);
            if (const auto pk = intValue(st, cPk))
                keyByPk.emplace_back(*pk, meta.key);
            meta.hidden = flagValue(st, cHidden);
            meta.favorite = flagValue(st, cFavorite);
            meta.trashed = flagValue(st, cTrashed);
            meta.created = dateValue(st, cCreated, localTime);
            meta.width = intValue(st, cWidth);
            meta.height = intValue(st, cHeight);
            meta.duration = realValue(st, cDuration);
            meta.latitude = coordinateValue(st, cLat);
            meta.longitude = coordinateValue(st, cLon);
            meta.fileSize = intValue(st, cFsize);
        }
        result.assets.reserve(static_cast<qsizetype>(rows.size()));
        for (AssetMeta& meta : rows) {
            const QString key = meta.key;
            result.assets.insert(key, std::move(meta));  // a later row replaces an earlier one
        }
    }
    const auto byPk = [](const std::pair<qint64, QString>& a, const std::pair<qint64, QString>& b) {
        return a.first < b.first;
    };
    if (!std::is_sorted(keyByPk.begin(), keyByPk.end(), byPk))
        std::stable_sort(keyByPk.begin(), keyByPk.end(), byPk);
    // Index into keyByPk of the asset with this primary key, or -1. Keys are
    // usually dense (1..n): then a table indexed by key, else a search by
    // halves.
    std::vector<qsizetype> denseIndex;
    const qint64 firstPk = keyByPk.empty() ? 0 : keyByPk.front().first;
    const qint64 lastPk = keyByPk.empty() ? -1 : keyByPk.back().first;
    const quint64 span = static_cast<quint64>(lastPk) - static_cast<quint64>(firstPk);
    if (!keyByPk.empty() && span < 4 * static_cast<quint64>(keyByPk.size()) + 1024) {
        denseIndex.assign(static_cast<size_t>(span + 1), -1);
        for (size_t i = 0; i < keyByPk.size(); ++i)  // the last row with a key wins
            denseIndex[static_cast<size_t>(keyByPk[i].first - firstPk)] = static_cast<qsizetype>(i);
    }
    const auto indexForPk = [&](qint64 pk) -> qsizetype {
        if (!denseIndex.empty())
            return pk < firstPk || pk > lastPk ? -1 : denseIndex[static_cast<size_t>(pk - firstPk)];
        auto it = std::upper_bound(keyByPk.begin(), keyByPk.end(), pk,
                                   [](qint64 v, const std::pair<qint64, QString>& e) { return v < e.first; });
        if (it == keyByPk.begin() || std::prev(it)->first != pk)
            return -1;
        return std::prev(it) - keyByPk.begin();  // the last row with this key wins
    };

    // 7. Album membership from the numbered join tables (Z_26ASSETS, ...),
    // as (album, keyByPk index) pairs with a count per album.
    static const QRegularExpression joinTablePattern(
        QRegularExpression::anchoredPattern(QStringLiteral("Z_\\d+ASSETS")));
    std::vector<Membership> memberships;
    QHash<qint64, quint32> albumNumbers;  // album pk -> number, in the order first met
    std::vector<qsizetype> memberCounts;  // per album number, duplicates included
    for (const QString& table : tables) {
        if (!joinTablePattern.match(table).hasMatch())
            continue;
        const QStringList columns = tableColumns(db, table);
        QString albumColumn;
        QString assetColumn;
        for (const QString& column : columns) {
            if (column.endsWith(QLatin1String("ALBUMS"))) {
                albumColumn = column;
                break;
            }
        }
        for (const QString& column : columns) {
            if (column.endsWith(QLatin1String("ASSETS")) && column != albumColumn) {
                assetColumn = column;
                break;
            }
        }
        if (albumColumn.isEmpty() || assetColumn.isEmpty())
            continue;
        const QString sql = QLatin1String("SELECT ") + quoteIdentifier(albumColumn) +
                            QLatin1String(" AS al, ") + quoteIdentifier(assetColumn) +
                            QLatin1String(" AS asset FROM ") + quoteIdentifier(table);
        SqliteStatement st(db, sql.toUtf8());
        while (st.step()) {
            const auto album = intValue(st, 0);
            const auto asset = intValue(st, 1);
            if (!album || !asset)
                continue;
            const qsizetype index = indexForPk(*asset);
            if (index < 0)
                continue;
            auto number = albumNumbers.find(*album);
            if (number == albumNumbers.end()) {
                number = albumNumbers.insert(*album, static_cast<quint32>(memberCounts.size()));
                memberCounts.push_back(0);
            }
            ++memberCounts[*number];
            memberships.push_back({*number, static_cast<quint32>(index)});
        }
    }

    // 8. Albums. Their key sets are filled afterwards, in key order.
    QList<Album> albums;
    std::vector<qsizetype> slotOfAlbum(memberCounts.size(), -1);  // album number -> index in `albums`
    std::vector<std::pair<qsizetype, qsizetype>> sameAlbum;  // a repeated pk: (slot, first slot)
    if (tableSet.contains(QStringLiteral("ZGENERICALBUM"))) {
        const QStringList columns = tableColumns(db, QStringLiteral("ZGENERICALBUM"));
        QString sql = QStringLiteral("SELECT Z_PK AS pk, ZTITLE AS title");
        sql += columns.contains(QStringLiteral("ZKIND")) ? QLatin1String(", ZKIND AS kind")
                                                          : QLatin1String(", NULL AS kind");
        sql += columns.contains(QStringLiteral("ZTRASHEDSTATE"))
                   ? QLatin1String(", ZTRASHEDSTATE AS trashed")
                   : QLatin1String(", 0 AS trashed");
        sql += QLatin1String(" FROM ZGENERICALBUM");
        SqliteStatement st(db, sql.toUtf8());
        while (st.step()) {
            const auto pk = intValue(st, 0);
            if (!pk)
                continue;
            const QString title = st.text(1).value_or(QString()).trimmed();
            const qint64 kindNumber = intValue(st, 2).value_or(2);
            if (flagValue(st, 3) || title.isEmpty())
                continue;
            AlbumKind kind = AlbumKind::smart;
            if (kindNumber == 2)
                kind = AlbumKind::user;
            else if (kindNumber == 1500 || kindNumber == 3999)
                kind = AlbumKind::folder;
            if (kind == AlbumKind::folder)
                continue;
            const auto number = albumNumbers.constFind(*pk);
            const qsizetype members = number == albumNumbers.cend() ? 0 : memberCounts[*number];
            if (kind == AlbumKind::smart && members == 0)
                continue;
            Album album;
            album.id = *pk;
            album.title = title;
            album.kind = kind;
            if (number != albumNumbers.cend()) {
                qsizetype& slot = slotOfAlbum[*number];
                if (slot < 0) {
                    album.assetKeys.reserve(members);
                    slot = albums.size();
                } else {
                    sameAlbum.emplace_back(albums.size(), slot);
                }
            }
            albums.append(std::move(album));
        }
    }
    fillAlbumKeys(albums, slotOfAlbum, memberships, keyByPk);
    for (const auto& [slot, firstSlot] : sameAlbum) {
        albums[slot].assetKeys = albums[firstSlot].assetKeys;
        albums[slot].coverKey = albums[firstSlot].coverKey;
    }

    // 9. Built-in albums.
    Album hiddenAlbum{-1, QStringLiteral("Hidden"), AlbumKind::hidden, {}, std::nullopt};
    Album favoritesAlbum{-2, QStringLiteral("Favorites"), AlbumKind::favorites, {}, std::nullopt};
    Album deletedAlbum{-3, QStringLiteral("Recently Deleted"), AlbumKind::recentlyDeleted, {},
                       std::nullopt};
    for (const AssetMeta& meta : std::as_const(result.assets)) {
        if (meta.trashed)
            deletedAlbum.assetKeys.insert(meta.key);
        else {
            if (meta.hidden)
                hiddenAlbum.assetKeys.insert(meta.key);
            if (meta.favorite)
                favoritesAlbum.assetKeys.insert(meta.key);
        }
    }
    albums.prepend(std::move(favoritesAlbum));
    albums.prepend(std::move(hiddenAlbum));
    if (!deletedAlbum.assetKeys.isEmpty())
        albums.append(std::move(deletedAlbum));

    // 10. Display order: by kind rank, then lower-cased title.
    std::stable_sort(albums.begin(), albums.end(), [](const Album& a, const Album& b) {
        const int ra = albumRank(a.kind);
        const int rb = albumRank(b.kind);
        if (ra != rb)
            return ra < rb;
        return a.title.toLower() < b.title.toLower();
    });
    result.albums = std::move(albums);
    return result;
}

}  // namespace

PhotoDatabase PhotosDbParser::parse(const QString& path) const {
    try {
        const SqliteDatabase db(path, false);
        PhotoDatabase result = readDatabase(db);
        result.parsedAt = QDateTime::currentDateTime();
        return result;
    } catch (const SqliteError& e) {
        throw PhotosDbException(e.message());
    }
}

}  // namespace corvane
