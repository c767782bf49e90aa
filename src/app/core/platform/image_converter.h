#pragma once

#include <QString>

#include <memory>
#include <optional>

#include <qcorotask.h>

namespace corvane {

// The platform's image tools behind one seam: making a small JPEG from a
// photo, converting a photo to a full-size JPEG, and rendering a frame of a
// video with the system's own previewer. On Linux this is libvips running in
// this process on worker threads; a macOS build can run `sips` and
// `qlmanage` behind the same interface.
//
// Every operation yields false or none on any failure (unreadable file,
// unknown format, missing tool); none of them throws. Callers limit how many
// run at once.
class ImageConverter {
public:
    virtual ~ImageConverter() = default;

    // Writes a JPEG of `source` to `target` whose longer side is at most
    // maxSize pixels; an image that is already smaller keeps its size (never
    // enlarged). The picture is turned upright.
    virtual QCoro::Task<bool> resize(QString source, QString target, int maxSize) = 0;

    // Writes `source` as a full-size JPEG at the given quality, keeping its
    // metadata (EXIF with the capture date, orientation consistent with the
    // written pixels, colour profile, XMP).
    virtual QCoro::Task<bool> convertToJpeg(QString source, QString target, int quality) = 0;

    // Renders one frame of a video at most maxSize wide with the platform's
    // previewer and yields the file written (a PNG beside `target`), or none
    // when the platform has no such previewer or it failed. Callers then run
    // ffmpeg themselves.
    virtual QCoro::Task<std::optional<QString>> videoFrame(QString source, QString target, int maxSize) = 0;

    // The converter of this platform.
    static std::unique_ptr<ImageConverter> create();
};

}  // namespace corvane
