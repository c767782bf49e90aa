#pragma once

// Small real image files for the thumbnail tests, made with libvips (JPEG,
// plain HEIC) and heif-enc (HEIC with an embedded thumbnail, as phones write
// them).

#include "core/platform/vips_image_converter.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <vips/vips.h>

#include <optional>

namespace corvane::test {

struct ImageFacts {
    int width = 0;
    int height = 0;
    QString loader;
    std::optional<int> orientation;
    QString dateTimeOriginal;  // empty when absent
};

// A w×h sRGB gradient that differs with `variant`.
inline VipsImage* gradient(int w, int h, int variant = 0) {
    VipsImage* xy = nullptr;
    VipsImage* x = nullptr;
    VipsImage* y = nullptr;
    VipsImage* z = nullptr;
    VipsImage* rgb = nullptr;
    VipsImage* u8 = nullptr;
    VipsImage* out = nullptr;
    vips_xyz(&xy, w, h, nullptr);
    vips_extract_band(xy, &x, 0, nullptr);
    vips_extract_band(xy, &y, 1, nullptr);
    vips_linear1(x, &z, 0.0, 40.0 * variant, nullptr);
    VipsImage* bands[3] = {x, y, z};
    vips_bandjoin(bands, &rgb, 3, nullptr);
    vips_cast_uchar(rgb, &u8, nullptr);
    vips_copy(u8, &out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    for (VipsImage* im : {xy, x, y, z, rgb, u8})
        g_object_unref(im);
    return out;
}

// Writes a JPEG (or, by the file name, PNG or HEIC through libvips, without
// an embedded thumbnail) with an optional EXIF orientation and capture date.
inline bool writeImage(const QString& path, int w, int h, std::optional<int> orientation = {},
                       const char* dateTimeOriginal = nullptr, int variant = 0) {
    VipsImageConverter::startVips();
    VipsImage* image = gradient(w, h, variant);
    VipsImage* copy = nullptr;
    vips_copy(image, &copy, nullptr);
    g_object_unref(image);
    if (orientation)
        vips_image_set_int(copy, VIPS_META_ORIENTATION, *orientation);
    if (dateTimeOriginal)
        vips_image_set_string(copy, "exif-ifd2-DateTimeOriginal", dateTimeOriginal);
    const int rc = vips_image_write_to_file(copy, QFile::encodeName(path).constData(), nullptr);
    g_object_unref(copy);
    vips_error_clear();
    return rc == 0;
}

// A HEIC of w×h with an embedded thumbnail whose longer side is `thumbSize`,
// encoded by heif-enc from a PNG.
inline bool writeHeicWithThumbnail(const QString& path, int w, int h, int thumbSize) {
    const QString png = path + QStringLiteral(".src.png");
    if (!writeImage(png, w, h))
        return false;
    QProcess encoder;
    encoder.start(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("50"), QStringLiteral("-t"),
                                               QString::number(thumbSize), QStringLiteral("-o"), path, png});
    const bool ok = encoder.waitForFinished(120000) && encoder.exitStatus() == QProcess::NormalExit &&
                    encoder.exitCode() == 0;
    if (encoder.state() != QProcess::NotRunning)
        encoder.kill();
    QFile::remove(png);
    return ok && QFile::exists(path);
}

inline std::optional<ImageFacts> readFacts(const QString& path) {
    VipsImageConverter::startVips();
    VipsImage* image = vips_image_new_from_file(QFile::encodeName(path).constData(), nullptr);
    if (!image) {
        vips_error_clear();
        return std::nullopt;
    }
    ImageFacts facts;
    facts.width = image->Xsize;
    facts.height = image->Ysize;
    const char* text = nullptr;
    if (vips_image_get_typeof(image, VIPS_META_LOADER) && !vips_image_get_string(image, VIPS_META_LOADER, &text))
        facts.loader = QString::fromUtf8(text);
    int orientation = 0;
    if (vips_image_get_typeof(image, VIPS_META_ORIENTATION) &&
        !vips_image_get_int(image, VIPS_META_ORIENTATION, &orientation))
        facts.orientation = orientation;
    if (vips_image_get_typeof(image, "exif-ifd2-DateTimeOriginal") &&
        !vips_image_get_string(image, "exif-ifd2-DateTimeOriginal", &text))
        facts.dateTimeOriginal = QString::fromUtf8(text).section(QLatin1Char(' '), 0, 1);
    g_object_unref(image);
    return facts;
}

}  // namespace corvane::test
