/*
 * Flattens a media item into a map of plain values for QML. The map is a snapshot: later changes
 * to the item do not reach it.
 */
#include "models/media_item_map.h"

namespace corvane {

namespace {

QString typeName(MediaType type) {
    switch (type) {
    case MediaType::photo: return QStringLiteral("photo");
    case MediaType::video: return QStringLiteral("video");
    case MediaType::livePhoto: return QStringLiteral("livePhoto");
    case MediaType::other: return QStringLiteral("other");
    }
    return QString();
}

}  // namespace

QVariantMap mediaItemMap(const MediaItem& item) {
    QVariantMap map;
    map.insert(QStringLiteral("path"), item.path);
    map.insert(QStringLiteral("name"), item.name);
    map.insert(QStringLiteral("type"), typeName(item.type));
    // JavaScript numbers are doubles, which hold whole byte counts exactly up to 2^53.
    map.insert(QStringLiteral("size"), double(item.size));
    map.insert(QStringLiteral("duration"), item.duration ? QVariant(*item.duration) : QVariant());
    map.insert(QStringLiteral("favorite"), item.favorite);
    map.insert(QStringLiteral("hidden"), item.hidden);
    map.insert(QStringLiteral("heic"), item.isHeic());
    // mid(1) drops the dot, so ".heic" becomes "HEIC"; without an extension the text stays empty.
    map.insert(QStringLiteral("extension"), item.extension().mid(1).toUpper());
    return map;
}

}  // namespace corvane
