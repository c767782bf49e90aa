#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace corvane {

enum class AlbumKind { user, smart, folder, hidden, favorites, recentlyDeleted };

// Name of an album kind as written in code: "user", "recentlyDeleted", ...
QString albumKindName(AlbumKind kind);

// One album of the Photos database. The built-in albums have the ids -1
// (Hidden), -2 (Favorites) and -3 (Recently Deleted).
struct Album {
    qint64 id = 0;
    QString title;  // trimmed
    AlbumKind kind = AlbumKind::user;
    QSet<QString> assetKeys;        // AssetMeta::key form
    std::optional<QString> coverKey;  // none for built-in and empty albums
};

}  // namespace corvane
