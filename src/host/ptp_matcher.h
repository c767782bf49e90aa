#pragma once

#include "host/camera/camera_file.h"
#include "host/ptp_job.h"

#include <QList>
#include <QStringList>

namespace corvane::host {

// Matches requested names to catalogue files. A request takes the file of
// its exact name (case aside) within its month, and among those the one of
// its size; a HEIC or HEIF name of which no file exists anywhere takes the
// one JPEG of the same stem in its month (the phone's own converted copy).
// A request that fits more than one file takes none.
class PtpMatcher {
public:
    struct Outcome {
        // The files to delete, each once.
        QList<CameraFile> toDelete;
        // Matched names and, at the same positions, their files' ids.
        QStringList pending;
        QStringList fileIds;
        // Names with no candidate at all, with their months.
        QList<PtpRequest> missing;
        // Names that fit more than one file.
        QStringList ambiguous;
        // Log lines about conversions and ambiguities.
        QStringList notes;
    };

    static Outcome match(const QList<PtpRequest>& requests, const QList<CameraFile>& catalogue);
};

}  // namespace corvane::host
