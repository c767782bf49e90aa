/*
 * Derives an item's sort date, extension, folder and database key from its stored fields; only
 * refreshDateMs() changes the item.
 */
#include "models/media_item.h"

namespace corvane {

void MediaItem::refreshDateMs() {
    // Must come first: effectiveDateMs() returns a filled dateMs unchanged, so an old value would
    // survive new dates.
    dateMs = kUnfilledMs;
    dateMs = effectiveDateMs();
}

qint64 MediaItem::effectiveDateMs() const {
    if (dateMs != kUnfilledMs)
        return dateMs;
    const std::optional<QDateTime>& date = created ? created : modified;
    return date ? date->toMSecsSinceEpoch() : kUndatedMs;
}

QString MediaItem::extension() const {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return name.mid(dot).toLower();
}

QString MediaItem::directory() const {
    // "/DCIM/100APPLE/IMG_0001.HEIC" gives "DCIM/100APPLE"; a file directly under the root gives
    // an empty folder.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    QString dir = slash < 0 ? QString() : path.left(slash);
    if (dir.startsWith(QLatin1Char('/')))
        dir.remove(0, 1);
    return dir;
}

QString MediaItem::dbKey() const {
    return directory().toUpper() + QLatin1Char('/') + name.toUpper();
}

bool MediaItem::isHeic() const {
    const QString ext = extension();
    return ext == QLatin1String(".heic") || ext == QLatin1String(".heif");
}

}  // namespace corvane
