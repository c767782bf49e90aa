#pragma once

#include "models/media_item.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

#include <qcorotask.h>

namespace corvane {

class AfcBackend;

// Walks the phone's camera roll (/DCIM) breadth-first over the file-access
// backend and turns its photo and video files into media items, pairing each
// photo with the .MOV of the same base name in its folder (live photos).
class MediaScanner {
public:
    using CancelCheck = std::function<bool()>;
    using ProgressCallback = std::function<void(const QString& folder, int found)>;

    explicit MediaScanner(AfcBackend* backend);

    // The media items of /DCIM sorted by path, descending. `isCancelled` is
    // asked before each folder; cancelling returns what was gathered. A
    // folder that cannot be listed fails the whole scan, never a partial
    // list: with PhoneDisconnectedException when the phone is no longer
    // attached, else with the listing's own error. If the backend is
    // destroyed meanwhile, the walk stops as if cancelled. The returned task
    // does not use the scanner after its start, so the scanner may go first.
    QCoro::Task<QList<MediaItemPtr>> scan(CancelCheck isCancelled, ProgressCallback onProgress);

private:
    QPointer<AfcBackend> backend_;
};

}  // namespace corvane
