#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace corvane::host {

// One file a delete request names: its name, the capture month the client
// listed it under (six digits, or empty) and the size it listed (-1 when
// unknown).
struct PtpRequest {
    QString name;
    QString month;
    qint64 size = -1;
};

// A name that was not deleted, and why ("not_found", "ambiguous", ...).
using PtpNotDeleted = QPair<QString, QString>;

// The answer to a delete request: the names that went, the names that did
// not with their reasons, and, only when nothing went, one reason code.
struct PtpJobResult {
    QStringList deleted;
    QList<PtpNotDeleted> notDeleted;
    std::optional<QString> error;
};

// One delete request inside the camera session: queued, then active, then
// outstanding (a refresh or delete request sent to its camera), then
// finished. `done` is called exactly once, through PtpSession::finish.
struct PtpJob {
    using Done = std::function<void(const PtpJobResult&)>;

    int id = 0;
    // The serial of the camera the job deletes on, normalised.
    QString serial;
    // The requested files, names upper-cased, duplicates collapsed, in
    // request order.
    QList<PtpRequest> files;
    Done done;
    std::chrono::milliseconds queuedAt{0};
    // The matched names, in matching order, and at the same positions the
    // ids of the catalogue files they were matched to.
    QStringList pending;
    QStringList fileIds;
    // Names that will not be deleted, found while matching.
    QList<PtpNotDeleted> notDeleted;
    // The sequence number of the request the job awaits.
    quint64 seq = 0;
    // Whether the catalogue was listed again for names it lacked.
    bool refreshed = false;
    bool finished = false;
};

}  // namespace corvane::host
