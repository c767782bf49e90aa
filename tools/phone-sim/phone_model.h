// What "phone-sim make" generates, shared by the media writer and the
// Photos database writer so that both describe the same camera roll.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace phonesim {

enum class MediaKind { Photo, Video, LiveStill, LiveVideo };

struct MediaRecord {
    std::string folder;     // "DCIM/100APPLE"
    std::string name;       // "IMG_0001.HEIC"
    MediaKind kind = MediaKind::Photo;
    std::string uti;        // "public.heic", "public.jpeg", ...
    int64_t unixTime = 0;   // capture time, seconds since 1970 (also the file's mtime)
    int64_t size = 0;       // bytes on disk
    int width = 0;
    int height = 0;
    double duration = 0;    // seconds, videos only
    int variant = 0;        // which template picture
    bool onDisk = true;     // false: a database row for a file the camera roll lacks
};

struct DbOptions {
    bool enabled = true;
    int iosMajor = 17;        // 13 writes the ZGENERICASSET layout
    bool wal = false;         // leave part of the rows in Photos.sqlite-wal
    int hidden = 0;
    int favorite = 0;
    int trashed = 0;
    int albums = 0;           // user albums
    int missing = 0;          // asset rows without a file in DCIM
    int liveRows = -1;        // live-photo videos with their own row (-1: half)
    double thumbs = 0.0;      // share of items with a phone thumbnail
    uint64_t seed = 1;
};

}  // namespace phonesim
