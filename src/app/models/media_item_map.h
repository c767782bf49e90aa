#pragma once

#include "models/media_item.h"

#include <QVariantMap>

namespace corvane {

// The fields screens show, as QML reads them: path, name, type ("photo",
// "video", "livePhoto", "other"), size, duration (seconds or null),
// favorite, hidden, heic, extension (upper case, without the dot).
QVariantMap mediaItemMap(const MediaItem& item);

}  // namespace corvane
