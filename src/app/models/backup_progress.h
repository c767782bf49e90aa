#pragma once

#include <QString>

#include <optional>

namespace corvane {

enum class BackupPhase { starting, preparing, receiving, finished, failed, cancelled };

// One event of a running device backup.
struct BackupProgress {
    BackupPhase phase = BackupPhase::starting;
    // Fraction done, 0 to 1 as reported so far (not capped); none on the
    // start, cancel and failure events.
    std::optional<double> percent;
    // The tool's output line that produced the event, or a short reason.
    QString message;
};

}  // namespace corvane
