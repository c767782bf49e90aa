import QtQuick
import Corvane

// Colour, text and icon of a transfer job's status, the same on the
// transfers screen and in the mini progress bar.
QtObject {
    function colorFor(status) {
        switch (status) {
        case "running": return AppTheme.brandSky
        case "completed": return AppTheme.tokens.success
        case "failed": return AppTheme.tokens.danger
        case "cancelled": return AppTheme.tokens.warning
        case "interrupted": return AppTheme.tokens.warning
        default: return AppTheme.tokens.textMuted
        }
    }

    function textFor(status) {
        switch (status) {
        case "running": return L10n.tr("transfer.running")
        case "completed": return L10n.tr("transfer.completed")
        case "failed": return L10n.tr("transfer.failed")
        case "cancelled": return L10n.tr("transfer.cancelled")
        case "interrupted": return L10n.tr("transfer.interrupted")
        default: return L10n.tr("transfer.queued")
        }
    }

    function iconFor(status) {
        switch (status) {
        case "running": return "downloading"
        case "completed": return "check_circle"
        case "failed": return "error"
        case "cancelled": return "block"
        case "interrupted": return "pause_circle"
        default: return "schedule"
        }
    }

    // Whether the job may still be cancelled.
    function isActive(status) {
        return status === "running" || status === "queued"
    }

    // Persian digits in Persian.
    function num(n) { return Fmt.number(n, L10n.isFa) }
    function bytes(n) { return Fmt.bytes(n, L10n.isFa) }
    function speed(job) { return L10n.tr("transfer.speed", {speed: Fmt.bytes(Math.round(job.bytesPerSecond), L10n.isFa)}) }
    function eta(job) { return L10n.tr("transfer.eta", {eta: Fmt.etaMs(job.etaSeconds * 1000, L10n.isFa)}) }
}
