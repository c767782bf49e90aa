#include "services/photos_db_parser.h"

#include "core/sqlite/sqlite_database.h"
#include "core/sqlite/sqlite_error.h"
#include "core/sqlite/sqlite_statement.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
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
    if (st.isInteger(column))
        return st.int64(column);
    if (!st.isNumber(column))
        return std::nullopt;
    const double v = std::trunc(st.real(column));
    if (!std::isfinite(v) || v < -kInt64Bound || v >= kInt64Bound)
        return std::nullopt;
    return static_cast<qint64>(v);
}

std::optional<double> realValue(const SqliteStatement& st, int column) {
    if (!st.isNumber(column))
        return std::nullopt;
    return st.isInteger(column) ? static_cast<double>(st.int64(column)) : st.real(column);
}

bool flagValue(const SqliteStatement& st, int column) {
    if (st.isInteger(column))
        return st.int64(column) != 0;
    return st.isNumber(column) && st.real(column) != 0.0;
}

// Seconds since the Core Data epoch, to the millisecond (halves away from
// zero), in local time. A value the date type cannot hold gives none.
std::optional<QDateTime> dateValue(const SqliteStatement& st, int column) {
    qint64 ms = 0;
    if (st.isInteger(column)) {
        if (__builtin_mul_overflow(st.int64(column), qint64(1000), &ms))
            return std::nullopt;
    } else if (st.isNumber(column)) {
        const double v = std::round(st.real(column) * 1000.0);
        if (!std::isfinite(v) || v < -kInt64Bound || v >= kInt64Bound)
            return std::nullopt;
        ms = static_cast<qint64>(v);
    } else {
        return std::nullopt;
    }
    qint64 sinceUnixEpoch = 0;
    if (__builtin_add_overflow(ms, kCoreDataEpochMs, &sinceUnixEpoch))
        return std::nullopt;
    QDateTime date = QDateTime::fromMSecsSinceEpoch(sinceUnixEpoch, Qt::LocalTime);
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
    PhotoDatabase result;
    std::vector<std::pair<qint64, QString>> keyByPk;
    {
        std::vector<AssetMeta> rows;
        SqliteStatement st(db, assetStatement(assetTable, assetColumns, withFileSize).toUtf8());
        while (st.step()) {
            const QString filename = st.text(cFilename).value_or(QString());
            if (filename.isEmpty())
                continue;
            QString directory = st.text(cDirectory).value_or(QStringLiteral("DCIM"));
            directory.replace(QLatin1Char('\\'), QLatin1Char('/'));
            AssetMeta meta;
            meta.key = (directory + QLatin1Char('/') + filename).toUpper();
            if (const auto pk = intValue(st, cPk))
                keyByPk.emplace_back(*pk, meta.key);
            meta.hidden = flagValue(st, cHidden);
            meta.favorite = flagValue(st, cFavorite);
            meta.trashed = flagValue(st, cTrashed);
            meta.created = dateValue(st, cCreated);
            meta.width = intValue(st, cWidth);
            meta.height = intValue(st, cHeight);
            meta.duration = realValue(st, cDuration);
            meta.latitude = coordinateValue(st, cLat);
            meta.longitude = coordinateValue(st, cLon);
            meta.fileSize = intValue(st, cFsize);
            rows.push_back(std::move(meta));
        }
        result.assets.reserve(static_cast<qsizetype>(rows.size()));
        for (AssetMeta& meta : rows) {
            const QString key = meta.key;
            result.assets.emplace(key, std::move(meta));  // a later row replaces an earlier one
        }
    }
    const auto byPk = [](const std::pair<qint64, QString>& a, const std::pair<qint64, QString>& b) {
        return a.first < b.first;
    };
    if (!std::is_sorted(keyByPk.begin(), keyByPk.end(), byPk))
        std::stable_sort(keyByPk.begin(), keyByPk.end(), byPk);
    // Index into keyByPk of the asset with this primary key, or -1.
    const auto indexForPk = [&keyByPk](qint64 pk) -> qsizetype {
        auto it = std::upper_bound(keyByPk.begin(), keyByPk.end(), pk,
                                   [](qint64 v, const std::pair<qint64, QString>& e) { return v < e.first; });
        if (it == keyByPk.begin() || std::prev(it)->first != pk)
            return -1;
        return std::prev(it) - keyByPk.begin();  // the last row with this key wins
    };

    // 7. Album membership from the numbered join tables (Z_26ASSETS, ...).
    static const QRegularExpression joinTablePattern(
        QRegularExpression::anchoredPattern(QStringLiteral("Z_\\d+ASSETS")));
    QHash<qint64, std::vector<qsizetype>> keysByAlbum;  // album pk -> keyByPk indexes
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
            if (index >= 0)
                keysByAlbum[*album].push_back(index);
        }
    }

    // 8. Albums.
    QList<Album> albums;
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
            Album album;
            album.id = *pk;
            album.title = title;
            album.kind = kind;
            const auto members = keysByAlbum.constFind(*pk);
            if (members != keysByAlbum.cend()) {
                album.assetKeys.reserve(static_cast<qsizetype>(members->size()));
                for (const qsizetype index : *members)
                    album.assetKeys.insert(keyByPk[static_cast<size_t>(index)].second);
            }
            if (kind == AlbumKind::smart && album.assetKeys.isEmpty())
                continue;
            if (!album.assetKeys.isEmpty())
                album.coverKey = *std::max_element(album.assetKeys.cbegin(), album.assetKeys.cend());
            albums.append(std::move(album));
        }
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
