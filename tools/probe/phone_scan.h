#pragma once

// What the transfer commands share: the phone's camera roll scanned as the
// program scans it, and when a job has ended.
#include "models/media_item.h"
#include "models/transfer_job.h"
#include "services/afc_backend.h"
#include "services/media_scanner.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <exception>
#include <memory>

namespace probe {

using corvane::AfcBackend;
using corvane::MediaItemPtr;
using corvane::MediaScanner;
using corvane::TransferJob;
using corvane::TransferStatus;

struct Scan {
    QList<MediaItemPtr> items;
    QString error;
    bool done = false;
};

// Opens the file access and scans /DCIM into *scan.
inline QCoro::Task<> openAndScan(std::shared_ptr<AfcBackend> backend, Scan* scan) {
    try {
        co_await backend->open();
        MediaScanner scanner(backend.get());
        scan->items = co_await scanner.scan([] { return false; }, {});
    } catch (const std::exception& e) {
        scan->error = QString::fromUtf8(e.what());
    }
    scan->done = true;
}

// Neither queued nor running: completed, failed, cancelled or interrupted.
inline bool jobEnded(const TransferJob* job) {
    return job->status() != TransferStatus::queued && job->status() != TransferStatus::running;
}

}  // namespace probe
