import QtQuick
import Corvane

// Colour and text of a device session stage, as the device card and the
// connect screen show it.
QtObject {
    function colorFor(stage) {
        switch (stage) {
        case "ready":
        case "paired": return AppTheme.tokens.success
        case "loadingLibrary":
        case "pairing":
        case "deviceFound": return AppTheme.brandSky
        case "trustRequired":
        case "locked": return AppTheme.tokens.warning
        case "toolsMissing":
        case "error": return AppTheme.tokens.danger
        default: return AppTheme.tokens.textMuted
        }
    }

    function textFor(stage) {
        switch (stage) {
        case "ready":
        case "paired": return L10n.tr("connect.paired")
        case "loadingLibrary": return L10n.tr("connect.loading_library")
        case "trustRequired": return L10n.tr("connect.trust_required")
        case "locked": return L10n.tr("connect.password_protected")
        case "pairing": return L10n.tr("connect.pairing")
        case "deviceFound": return L10n.tr("connect.device_found")
        case "toolsMissing": return L10n.tr("connect.tools_missing")
        case "error": return L10n.tr("common.error")
        case "noDevice": return L10n.tr("connect.no_device")
        default: return L10n.tr("connect.searching")
        }
    }
}
