#pragma once

#include <QString>

namespace corvane::host {

// One item of a camera's media-file list. `id` identifies the item within
// its camera (two items never share one); `name` is the file name as the
// camera reports it, null when it has none; `folder` is where it lives on the
// camera. Items that are not files (folders) have isFile false.
struct CameraFile {
    QString id;
    QString name;
    QString folder;
    bool isFile = true;

    bool operator==(const CameraFile&) const = default;
};

}  // namespace corvane::host
