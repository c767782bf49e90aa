import QtQuick
import QtQuick.Layouts
import Corvane

// The library is loaded: how many items, albums and hidden items it holds.
ColumnLayout {
    id: root
    property var backupDialog
    // Stand-in values while no dialog is attached (the file loaded on its own).
    readonly property var d: backupDialog ? backupDialog
                                          : ({logExpanded: false, rootKnown: false, backupRoot: "", backupExists: false, backupTime: null,
                                              useExisting: false, deleteAfter: false, submitting: false, restoreEncryption: false})
    spacing: 14

    PhotoDbInfo { id: info }

    BackupHeader {
        Layout.fillWidth: true
        icon: "check_circle"
        tint: AppTheme.tokens.success
        title: L10n.tr("common.done")
    }
    AppText {
        objectName: "backupFinished"
        Layout.fillWidth: true
        text: L10n.tr("backup.finished", {assets: Fmt.number(info.assetCount, L10n.isFa),
                                          albums: Fmt.number(info.albumCount, L10n.isFa),
                                          hidden: Fmt.number(info.hiddenCount, L10n.isFa)})
        wrapMode: Text.WordWrap
    }
    BackupLogBox {
        Layout.fillWidth: true
        backupDialog: root.d
    }
}
