#pragma once

#include "core/platform/image_converter.h"

#include <QString>

#include <optional>

namespace corvane {

// The Linux image layer: libvips in this process. Each operation runs on a
// small pool of worker threads of its own and touches only the files it is
// given, so the event loop never waits for a decode.
//
// HEIC/HEIF photos decode through libvips' HEIF loader (libheif). Decoding a
// full 12 MP HEIC costs about fifteen times more than reading the thumbnail
// that phones embed in it, so a resize uses that embedded thumbnail whenever
// it is at least as large as the size asked for.
class VipsImageConverter final : public ImageConverter {
public:
    // How a resize read its source.
    enum class ResizeRoute { embeddedThumbnail, fullImage };

    QCoro::Task<bool> resize(QString source, QString target, int maxSize) override;
    QCoro::Task<bool> convertToJpeg(QString source, QString target, int quality) override;
    // There is no system previewer for videos here: always none.
    QCoro::Task<std::optional<QString>> videoFrame(QString source, QString target, int maxSize) override;

    // The blocking work behind resize() and convertToJpeg(), on the calling
    // thread. The target is written under a temporary name and renamed into
    // place, so a failed run never leaves a partial file under its name.
    static std::optional<ResizeRoute> resizeFile(const QString& source, const QString& target, int maxSize);
    static bool convertFile(const QString& source, const QString& target, int quality);

    // Starts libvips once per process; false when it cannot start.
    static bool startVips();

    // JPEG quality of thumbnails and previews.
    static constexpr int kThumbnailQuality = 85;
};

}  // namespace corvane
