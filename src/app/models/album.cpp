/*
 * Maps each album kind to a fixed text name, spelled like its enumerator.
 */
#include "models/album.h"

namespace corvane {

QString albumKindName(AlbumKind kind) {
    switch (kind) {
    case AlbumKind::user: return QStringLiteral("user");
    case AlbumKind::smart: return QStringLiteral("smart");
    case AlbumKind::folder: return QStringLiteral("folder");
    case AlbumKind::hidden: return QStringLiteral("hidden");
    case AlbumKind::favorites: return QStringLiteral("favorites");
    case AlbumKind::recentlyDeleted: return QStringLiteral("recentlyDeleted");
    }
    // Reached only by a value outside the enumerators; the result is a null QString.
    return {};
}

}  // namespace corvane
