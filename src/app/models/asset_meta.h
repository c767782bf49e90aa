#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvane {

// Metadata of one asset row of the phone's Photos database. `key` has the
// form of MediaItem::dbKey(): upper-cased folder, "/", upper-cased file name.
struct AssetMeta {
    QString key;
    bool hidden = false;
    bool favorite = false;
    bool trashed = false;
    std::optional<QDateTime> created;  // capture date, local time
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<double> duration;  // seconds
    std::optional<double> latitude;  // degrees; none when the database says "no location"
    std::optional<double> longitude;
    std::optional<qint64> fileSize;  // bytes, as the database records it
};

}  // namespace corvane
