#pragma once

#include <QString>

namespace corvane::host {

// The family of a file name: "video" for MP4/MOV/M4V/AVI, "image" for
// JPG/JPEG/PNG/HEIC/HEIF/DNG/TIFF/GIF, otherwise the upper-cased extension
// (the whole upper-cased name when it has no extension).
QString fileFamily(const QString& name);

// The upper-cased name up to its last "."; the whole name without a dot.
QString fileStem(const QString& name);

// The digit characters of the part of a name before its first ".".
QString nameDigits(const QString& name);

}  // namespace corvane::host
