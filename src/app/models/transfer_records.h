#pragma once

#include "models/media_item.h"

#include <QString>

#include <optional>

namespace corvane {

// interrupted: cut short by an unplug, a crash or the program's end; the
// items not yet verified can be copied later (TransferService::resume).
enum class TransferStatus { queued, running, completed, failed, cancelled, interrupted };

QString transferStatusName(TransferStatus status);

// How one transfer job copies its items; set by the transfer dialog.
struct TransferOptions {
    QString destination;  // never empty
    bool keepStructure = true;
    bool convertHeic = false;
    bool overwrite = false;
    bool deleteAfter = false;

    bool operator==(const TransferOptions&) const = default;
};

// Result of one item of a job: no error when it was copied or skipped.
struct TransferFileResult {
    MediaItemPtr item;
    std::optional<QString> error;
    // Not copied: the same file was already at the destination.
    bool skipped = false;
};

}  // namespace corvane
