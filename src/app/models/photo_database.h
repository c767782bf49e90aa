#pragma once

#include "models/album.h"
#include "models/asset_meta.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace corvane {

// The parsed Photos database: one AssetMeta per asset row with a file name,
// keyed like MediaItem::dbKey(), and the albums in display order.
struct PhotoDatabase {
    QHash<QString, AssetMeta> assets;
    QList<Album> albums;
    QDateTime parsedAt;  // local time at which parsing finished

    // Assets whose hidden flag is set, trashed ones included.
    int hiddenCount() const;
};

}  // namespace corvane
