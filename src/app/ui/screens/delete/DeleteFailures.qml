import QtQuick
import QtQuick.Layouts
import Corvane

// What the last delete run could not delete: the count, the reason line,
// the file names (with an item's own reason where it differs) in a list at
// most 110 high, and a hint.
ColumnLayout {
    id: root
    property var failed: []
    property string reasonText
    // The reason to show under one item's name, or "".
    property var reasonOf: function (path) { return "" }

    spacing: 8

    AppText {
        objectName: "deleteFailedTitle"
        Layout.fillWidth: true
        text: L10n.tr("delete.failed", {count: Fmt.number(root.failed.length, L10n.isFa)})
        color: AppTheme.tokens.danger
        font.weight: Font.DemiBold
        wrapMode: Text.WordWrap
    }
    AppText {
        objectName: "deleteReason"
        Layout.fillWidth: true
        visible: root.reasonText.length > 0
        text: root.reasonText
        textStyle: "bodySmall"
        wrapMode: Text.WordWrap
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(110, list.contentHeight + 12)
        radius: 10
        color: AppTheme.tokens.surfaceAlt
        ListView {
            id: list
            objectName: "deleteFailedList"
            anchors.fill: parent
            anchors.margins: 6
            clip: true
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.failed
            delegate: Column {
                required property var modelData
                readonly property string ownReason: root.reasonOf(modelData.path)
                width: ListView.view.width
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.name
                AppText {
                    width: parent.width
                    leftPadding: 6
                    rightPadding: 6
                    text: modelData.name
                    font.family: AppTheme.monoFamily
                    textStyle: "bodySmall"
                    elide: Text.ElideMiddle
                    horizontalAlignment: Text.AlignLeft
                    LayoutMirroring.enabled: false
                }
                AppText {
                    width: parent.width
                    leftPadding: 6
                    rightPadding: 6
                    visible: parent.ownReason.length > 0
                    text: parent.ownReason
                    textStyle: "caption"
                    color: AppTheme.tokens.textMuted
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
    DeleteNote {
        Layout.fillWidth: true
        icon: "smartphone"
        tint: AppTheme.tokens.textMuted
        text: L10n.tr("delete.failed_hint")
    }
}
