import QtQuick
import QtQuick.Layouts
import Corvane

// The load's log: a text button that opens a box, 180 high, with the lines
// newest first in the fixed-width font.
ColumnLayout {
    id: root
    property var backupDialog
    // Stand-in values while no dialog is attached (the file loaded on its own).
    readonly property var d: backupDialog ? backupDialog
                                          : ({logExpanded: false, rootKnown: false, backupRoot: "", backupExists: false, backupTime: null,
                                              useExisting: false, deleteAfter: false, submitting: false, restoreEncryption: false})
    spacing: 6

    AppButton {
        objectName: "backupLogToggle"
        kind: "text"
        iconName: root.d.logExpanded ? "expand_less" : "expand_more"
        text: L10n.tr("backup.log")
        Accessible.name: text
        onClicked: root.d.logExpanded = !root.d.logExpanded
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 180
        visible: root.d.logExpanded
        radius: 10
        color: AppTheme.tokens.surfaceAlt
        border.width: 1
        border.color: AppTheme.tokens.border
        ListView {
            id: lines
            objectName: "backupLogLines"
            anchors.fill: parent
            anchors.margins: 8
            clip: true
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.d.logExpanded ? DeviceProvider.dbLog.slice().reverse() : []
            delegate: AppText {
                required property string modelData
                width: ListView.view.width
                text: modelData
                font.family: AppTheme.monoFamily
                font.pixelSize: 11
                wrapMode: Text.WrapAnywhere
                horizontalAlignment: Text.AlignLeft
                LayoutMirroring.enabled: false
            }
        }
    }
}
