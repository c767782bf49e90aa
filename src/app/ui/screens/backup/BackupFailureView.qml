import QtQuick
import QtQuick.Layouts
import Corvane

// The load failed or was cancelled: what happened, the log, Close and Retry.
ColumnLayout {
    id: root
    property var backupDialog
    // Stand-in values while no dialog is attached (the file loaded on its own).
    readonly property var d: backupDialog ? backupDialog
                                          : ({logExpanded: false, rootKnown: false, backupRoot: "", backupExists: false, backupTime: null,
                                              useExisting: false, deleteAfter: false, submitting: false, restoreEncryption: false})
    readonly property bool cancelled: DeviceProvider.dbPhase === "cancelled"
    readonly property string error: DeviceProvider.dbError
    spacing: 14

    function errorText(code) {
        switch (code) {
        case "wrong_password": return L10n.tr("backup.wrong_password")
        case "manifest_encrypted": return L10n.tr("backup.manifest_encrypted")
        case "backup_failed": return L10n.tr("backup.failed")
        case "phone_disconnected": return L10n.tr("backup.phone_disconnected")
        default: return code
        }
    }

    BackupHeader {
        Layout.fillWidth: true
        icon: root.cancelled ? "block" : "error"
        tint: root.cancelled ? AppTheme.tokens.textMuted : AppTheme.tokens.danger
        title: root.cancelled ? L10n.tr("backup.cancelled") : L10n.tr("backup.failed")
    }
    TextEdit {
        objectName: "backupError"
        Layout.fillWidth: true
        visible: !root.cancelled && root.error.length > 0
        textFormat: Text.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: Text.Wrap
        text: root.errorText(root.error)
        color: AppTheme.colors.onSurface
        selectionColor: AppTheme.alpha(AppTheme.colors.primary, 0.35)
        font.family: AppTheme.fontFamily
        font.pixelSize: 14
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    BackupLogBox {
        Layout.fillWidth: true
        backupDialog: root.d
    }
}
