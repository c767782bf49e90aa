#pragma once

#include <QString>

namespace corvane::host {

// One item of a camera's media-file list. `id` identifies the item within
// its camera (two items never share one); `name` is the file name as the
// camera reports it, null when it has none; `folder` is where it lives on the
// camera. `size` is in bytes (-1 when unknown) and `month` the capture month
// as six digits (202403; empty when unknown): the month of its folder when
// that is a month folder ("202403__"), else of the capture date the camera
// reports, in local time. Items that are not files (folders) have isFile false.
struct CameraFile {
    QString id;
    QString name;
    QString folder;
    bool isFile = true;
    qint64 size = -1;
    QString month;

    bool operator==(const CameraFile&) const = default;
};

}  // namespace corvane::host
