#pragma once

#include "models/media_item.h"

#include <QList>
#include <QString>

namespace corvane {

// The item of the open library with this phone path, or null. A linear
// search: views look an item up once when they are made.
inline MediaItemPtr findMediaItem(const QList<MediaItemPtr>& items, const QString& path) {
    for (const MediaItemPtr& item : items) {
        if (item && item->path == path)
            return item;
    }
    return nullptr;
}

}  // namespace corvane
