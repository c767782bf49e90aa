#pragma once

#include <QDateTime>
#include <QString>

namespace corvane::host {

// The upper-cased name up to its last "."; the whole name without a dot.
QString fileStem(const QString& name);

// The digit characters of the part of a name before its first ".".
QString nameDigits(const QString& name);

// The month of a camera folder named for it ("202403__", "202302_a"), as
// six digits; empty for any other folder ("100APPLE", "store_00010001").
QString folderMonth(const QString& folder);

// A capture month as six digits, from a time taken in local time.
QString monthOf(const QDateTime& when);

// Whether a name is the phone's own converted copy's original: HEIC or HEIF.
bool isConvertibleOriginal(const QString& name);
// Whether a name is a JPEG (JPG or JPEG).
bool isJpeg(const QString& name);

}  // namespace corvane::host
