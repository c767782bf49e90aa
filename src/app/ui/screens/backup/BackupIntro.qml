import QtQuick
import QtQuick.Layouts
import Corvane

// The backup dialog's first view: what happens, where the backup goes, the
// existing backup and the switches, and the start button.
ColumnLayout {
    id: root
    property var backupDialog
    // Stand-in values while no dialog is attached (the file loaded on its own).
    readonly property var d: backupDialog ? backupDialog
                                          : ({logExpanded: false, rootKnown: false, backupRoot: "", backupExists: false, backupTime: null,
                                              useExisting: false, deleteAfter: false, submitting: false, restoreEncryption: false})
    spacing: 14

    BackupHeader {
        Layout.fillWidth: true
        icon: "visibility_off"
        title: L10n.tr("backup.title")
    }
    AppText {
        Layout.fillWidth: true
        text: L10n.tr("backup.intro")
        wrapMode: Text.WordWrap
    }
    BackupNote {
        Layout.fillWidth: true
        icon: "bolt"
        tint: AppTheme.colors.primary
        text: L10n.tr("backup.direct_first")
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        AppIcon {
            Layout.alignment: Qt.AlignTop
            width: 18
            height: 18
            name: "schedule"
            color: AppTheme.tokens.textMuted
        }
        AppText {
            Layout.fillWidth: true
            text: L10n.tr("backup.size_warning")
            textStyle: "bodySmall"
            color: AppTheme.tokens.textMuted
            wrapMode: Text.WordWrap
        }
    }
    AppText {
        Layout.topMargin: 4
        text: L10n.tr("backup.location")
        textStyle: "label"
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: rootText.implicitHeight + 20
            radius: 10
            color: AppTheme.tokens.surfaceAlt
            border.width: 1
            border.color: AppTheme.tokens.border
            AppText {
                id: rootText
                objectName: "backupRoot"
                anchors.verticalCenter: parent.verticalCenter
                x: 12
                width: parent.width - 24
                text: root.d.rootKnown ? root.d.backupRoot : L10n.tr("common.loading")
                font.family: root.d.rootKnown ? AppTheme.monoFamily : AppTheme.fontFamily
                textStyle: "bodySmall"
                elide: Text.ElideMiddle
                horizontalAlignment: Text.AlignLeft
                LayoutMirroring.enabled: false
            }
        }
        AppButton {
            objectName: "backupBrowse"
            kind: "outlined"
            iconName: "folder_open"
            text: L10n.tr("common.browse")
            Accessible.name: text
            onClicked: root.d.browse()
        }
    }
    BackupNote {
        objectName: "backupExisting"
        Layout.fillWidth: true
        visible: root.d.backupExists
        icon: "history"
        tint: AppTheme.colors.primary
        text: L10n.tr("backup.existing_found",
                      {time: root.d.backupTime ? Fmt.date(root.d.backupTime, L10n.isFa, true) : ""})
        AppSwitch {
            objectName: "backupUseExisting"
            Layout.fillWidth: true
            text: L10n.tr("backup.use_existing")
            checked: root.d.useExisting
            Accessible.name: text
            onToggled: root.d.useExisting = checked
        }
    }
    AppSwitch {
        objectName: "backupDeleteAfter"
        Layout.fillWidth: true
        text: L10n.tr("backup.delete_after")
        checked: root.d.deleteAfter
        Accessible.name: text
        onToggled: root.d.deleteAfter = checked
    }
}
