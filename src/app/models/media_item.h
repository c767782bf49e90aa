#pragma once

#include "models/album_id_set.h"
#include "models/media_type.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace corvane {

// One photo or video file on the phone, identified by its phone path. Shared
// by reference (MediaItemPtr): the scanner creates it, the Photos database
// merge fills the metadata fields in place.
struct MediaItem {
    MediaItem(QString path, QString name, qint64 size, MediaType type)
        : path(std::move(path)), name(std::move(name)), size(size), listedSize(size), type(type) {}

    QString path;  // full phone path, e.g. /DCIM/100APPLE/IMG_0001.HEIC; the identity
    QString name;  // file name as listed, case kept
    qint64 size = 0;  // bytes; 0 when unknown
    // The size the phone's file listing gave (0 when it gave none); the
    // database merge may fill `size` but never this. A copy of a different
    // length was cut short.
    qint64 listedSize = 0;
    std::optional<QDateTime> modified;  // from the phone's file listing
    std::optional<QDateTime> created;   // capture date from the Photos database
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<double> duration;  // seconds
    std::optional<double> latitude;
    std::optional<double> longitude;
    bool hidden = false;
    bool favorite = false;
    bool trashed = false;
    AlbumIdSet albumIds;  // database album ids (built-in albums excluded)
    MediaType type;
    std::optional<QString> pairedVideo;  // live photo: phone path of its motion video
    // The size the listing gave for the motion video (0 when unknown): its
    // copy is checked against it as the photo's is against listedSize.
    qint64 pairedVideoSize = 0;
    bool isPairedVideo = false;          // this video is the motion half of a live photo
    // `created`, else `modified`, in milliseconds since the epoch, so that
    // sorting and date filters need no time-zone conversion per item. Set by
    // refreshDateMs() wherever the dates are filled (scan, database merge);
    // kUnfilledMs until then, when readers convert the dates themselves.
    static constexpr qint64 kUnfilledMs = std::numeric_limits<qint64>::min();
    static constexpr qint64 kUndatedMs = std::numeric_limits<qint64>::min() + 1;
    qint64 dateMs = kUnfilledMs;

    // Lower-cased extension of `name` including its dot; empty without one.
    QString extension() const;
    // Folder part of `path` with one leading slash removed: DCIM/100APPLE.
    QString directory() const;
    // Upper-cased directory, "/", upper-cased name: the Photos database key.
    QString dbKey() const;
    bool isHeic() const;
    // Sets dateMs from the current dates (kUndatedMs without either).
    void refreshDateMs();
    // dateMs, or the dates converted now when it was never filled.
    qint64 effectiveDateMs() const;

    // Items are equal when their paths are (exact, case-sensitive).
    friend bool operator==(const MediaItem& a, const MediaItem& b) { return a.path == b.path; }
};

using MediaItemPtr = std::shared_ptr<MediaItem>;

inline size_t qHash(const MediaItem& item, size_t seed = 0) noexcept {
    return qHash(item.path, seed);
}

}  // namespace corvane

template <>
struct std::hash<corvane::MediaItem> {
    size_t operator()(const corvane::MediaItem& item) const noexcept { return qHash(item.path); }
};
