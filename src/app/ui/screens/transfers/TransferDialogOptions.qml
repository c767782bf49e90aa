import QtQuick
import QtQuick.Layouts
import Corvane

// The transfer dialog's middle: the destination with its browse button, the
// option switches (skipping says how many it leaves out; HEIC conversion
// only for selections with HEIC photos) and the warning while delete-after
// is on.
ColumnLayout {
    id: root
    property var transferDialog: null
    // Stand-in values while no dialog is attached (the file loaded on its own).
    readonly property var d: transferDialog ? transferDialog
                                            : ({resolving: true, destination: "", destinationError: "", keepStructure: false,
                                                convertHeic: false, overwrite: false, deleteAfter: false,
                                                skipImported: false, importedCount: 0, allSkipped: false,
                                                summary: {heic: 0}, browse: function() {}})
    spacing: 0

    AppText {
        text: L10n.tr("transfer.destination")
        textStyle: "label"
        color: AppTheme.tokens.textMuted
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: destinationError.visible ? 6 : 14
        spacing: 10

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 44
            radius: 12
            color: AppTheme.tokens.surfaceAlt
            border.width: 1
            border.color: AppTheme.tokens.border
            // A path reads left to right in both languages.
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 10
                LayoutMirroring.enabled: false
                LayoutMirroring.childrenInherit: true
                AppIcon {
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                    name: "folder"
                    color: AppTheme.colors.primary
                }
                AppText {
                    objectName: "destinationText"
                    Layout.fillWidth: true
                    readonly property bool isPath: !root.d.resolving && root.d.destination.length > 0
                    text: root.d.resolving ? L10n.tr("common.loading")
                        : root.d.destination.length > 0 ? root.d.destination : L10n.tr("settings.not_set")
                    textFormat: Text.PlainText
                    font.family: isPath ? AppTheme.monoFamily : AppTheme.fontFamily
                    textStyle: "bodySmall"
                    color: isPath ? AppTheme.colors.onSurface : AppTheme.tokens.textMuted
                    // Beside its icon in either direction (a Latin path in
                    // Persian would otherwise go to the far end).
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
            }
        }
        AppButton {
            objectName: "browseButton"
            kind: "outlined"
            text: L10n.tr("common.browse")
            Accessible.name: text
            onClicked: root.d.browse()
        }
    }

    // The default folder could not be made: the reason, as the system gave it.
    AppText {
        id: destinationError
        objectName: "destinationError"
        Layout.fillWidth: true
        Layout.bottomMargin: 14
        visible: text.length > 0
        text: root.d.destinationError ? L10n.tr("transfer.destination_failed", {error: root.d.destinationError}) : ""
        textFormat: Text.PlainText
        textStyle: "bodySmall"
        color: AppTheme.tokens.danger
        wrapMode: Text.Wrap
    }

    TransferSwitchRow {
        objectName: "skipImportedRow"
        Layout.fillWidth: true
        readonly property string count: Fmt.number(root.d.importedCount, L10n.isFa)
        title: L10n.tr("transfer.skip_imported")
        hint: root.d.importedCount === 0 ? ""
            : root.d.allSkipped ? L10n.tr("transfer.skip_imported_all")
            : root.d.skipImported ? L10n.tr("transfer.skip_imported_on_hint", {count: count})
            : L10n.tr("transfer.skip_imported_off_hint", {count: count})
        checked: root.d.skipImported
        onToggled: root.d.skipImported = !root.d.skipImported
    }
    TransferSwitchRow {
        objectName: "keepStructureRow"
        Layout.fillWidth: true
        title: L10n.tr("transfer.keep_structure")
        checked: root.d.keepStructure
        onToggled: root.d.keepStructure = !root.d.keepStructure
    }
    TransferSwitchRow {
        objectName: "convertHeicRow"
        Layout.fillWidth: true
        visible: root.d.summary.heic
        title: L10n.tr("transfer.convert_heic")
        checked: root.d.convertHeic
        onToggled: root.d.convertHeic = !root.d.convertHeic
    }
    TransferSwitchRow {
        objectName: "overwriteRow"
        Layout.fillWidth: true
        title: L10n.tr("transfer.overwrite")
        hint: root.d.overwrite ? L10n.tr("transfer.overwrite_on_hint") : L10n.tr("transfer.overwrite_off_hint")
        checked: root.d.overwrite
        onToggled: root.d.overwrite = !root.d.overwrite
    }
    TransferSwitchRow {
        objectName: "deleteAfterRow"
        Layout.fillWidth: true
        title: L10n.tr("transfer.delete_after")
        hint: L10n.tr("transfer.delete_after_hint")
        danger: true
        checked: root.d.deleteAfter
        onToggled: root.d.deleteAfter = !root.d.deleteAfter
    }

    Rectangle {
        objectName: "deleteAfterWarning"
        Layout.fillWidth: true
        Layout.topMargin: 10
        visible: root.d.deleteAfter
        implicitHeight: warningRow.implicitHeight + 24
        radius: 12
        color: AppTheme.alpha(AppTheme.tokens.danger, 0.10)
        border.width: 1
        border.color: AppTheme.alpha(AppTheme.tokens.danger, 0.35)
        RowLayout {
            id: warningRow
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10
            AppIcon {
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                Layout.alignment: Qt.AlignTop
                name: "warning"
                color: AppTheme.tokens.danger
            }
            AppText {
                Layout.fillWidth: true
                text: L10n.tr("delete.note_after_transfer")
                textStyle: "bodySmall"
                color: AppTheme.tokens.danger
                wrapMode: Text.WordWrap
            }
        }
    }
}
