#pragma once

#include <QStringList>

#include <functional>
#include <optional>

namespace corvane::host {

// One delete request inside the camera session: queued, then active, then
// outstanding (its request sent to the camera), then finished. `done` is
// called exactly once, through PtpSession::finish.
struct PtpJob {
    using Done = std::function<void(const QStringList& deleted, const std::optional<QString>& error)>;

    int id = 0;
    // The requested names, upper-cased, duplicates collapsed, in request order.
    QStringList names;
    Done done;
    // The matched names, in matching order, and at the same positions the
    // names of the catalogue files they were matched to.
    QStringList pending;
    QStringList catalogNames;
    bool finished = false;
};

}  // namespace corvane::host
