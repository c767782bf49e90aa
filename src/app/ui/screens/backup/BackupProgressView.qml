import QtQuick
import QtQuick.Layouts
import Corvane

// The load under way: a status line by phase, the bar, the latest progress
// line, the log, and a cancel while backing up or reading from the phone.
ColumnLayout {
    id: root
    property var backupDialog
    // Stand-in values while no dialog is attached (the file loaded on its own).
    readonly property var d: backupDialog ? backupDialog
                                          : ({logExpanded: false, rootKnown: false, backupRoot: "", backupExists: false, backupTime: null,
                                              useExisting: false, deleteAfter: false, submitting: false, restoreEncryption: false})
    readonly property string phase: DeviceProvider.dbPhase
    readonly property double fraction: DeviceProvider.dbPercent
    readonly property bool showsFraction: phase === "backingUp" && fraction > 0
    spacing: 14

    function statusText() {
        switch (phase) {
        case "readingDevice": return L10n.tr("backup.reading_device")
        case "parsing": return L10n.tr("backup.parsing")
        case "backingUp":
            if (fraction > 0)
                return L10n.tr("backup.receiving", {percent: Fmt.digits(Math.round(fraction * 100).toString(), L10n.isFa)})
            // Without the phone's overall figure, the files stored so far.
            if (DeviceProvider.dbFiles >= 0)
                return L10n.tr("backup.files_received", {count: Fmt.number(DeviceProvider.dbFiles, L10n.isFa)})
            return L10n.tr("backup.starting")
        default: return L10n.tr("backup.preparing")
        }
    }

    BackupHeader {
        Layout.fillWidth: true
        icon: "backup"
        title: L10n.tr("backup.title")
    }
    AppText {
        objectName: "backupStatus"
        Layout.fillWidth: true
        text: root.statusText()
        textStyle: "bodyLarge"
        font.weight: Font.DemiBold
        wrapMode: Text.WordWrap
    }
    AppProgressBar {
        objectName: "backupBar"
        Layout.fillWidth: true
        indeterminate: !root.showsFraction
        from: 0
        to: 1
        value: root.showsFraction ? root.fraction : 0
        Accessible.name: root.statusText()
    }
    AppText {
        objectName: "backupMessage"
        Layout.fillWidth: true
        visible: text.length > 0
        text: DeviceProvider.dbMessage
        font.family: AppTheme.monoFamily
        textStyle: "bodySmall"
        color: AppTheme.tokens.textMuted
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 2
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        LayoutMirroring.enabled: false
    }
    BackupLogBox {
        Layout.fillWidth: true
        backupDialog: root.d
    }
}
