#pragma once

#include <QString>

#include <optional>

namespace corvane {

enum class BackupPhase { starting, preparing, receiving, finished, failed, cancelled };

// One event of a running device backup.
struct BackupProgress {
    BackupPhase phase = BackupPhase::starting;
    // Fraction of the whole backup done, 0 to 1, from the phone's own
    // overall percentage; none until the phone has reported one above zero,
    // and on the start, cancel and failure events.
    std::optional<double> percent;
    // The tool's output line that produced the event, or a short reason.
    QString message;
    // Files of this run stored in the backup folder so far, when counted.
    std::optional<int> files;
};

}  // namespace corvane
