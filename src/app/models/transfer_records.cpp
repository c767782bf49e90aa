/*
 * Turns a transfer status into a fixed lower-case word.
 */
#include "models/transfer_records.h"

namespace corvane {

QString transferStatusName(TransferStatus status) {
    switch (status) {
    case TransferStatus::queued: return QStringLiteral("queued");
    case TransferStatus::running: return QStringLiteral("running");
    case TransferStatus::completed: return QStringLiteral("completed");
    case TransferStatus::failed: return QStringLiteral("failed");
    case TransferStatus::cancelled: return QStringLiteral("cancelled");
    case TransferStatus::interrupted: return QStringLiteral("interrupted");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the
    // result is a null string.
    return QString();
}

}  // namespace corvane
