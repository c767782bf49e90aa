import QtQuick
import QtQuick.Layouts
import Corvane

// A tinted box with an optional icon: the error box (monospace, selectable)
// and the poll warning (at most a few lines).
Rectangle {
    id: root
    property color tint: AppTheme.tokens.danger
    property string icon
    property string text
    property bool mono: false
    property int maxLines: 0
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: AppTheme.alpha(tint, 0.09)
    border.width: 1
    border.color: AppTheme.alpha(tint, 0.3)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10
        AppIcon {
            visible: root.icon.length > 0
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            name: root.icon
            color: root.tint
        }
        TextEdit {
            textFormat: TextEdit.PlainText
            objectName: "messageText"
            visible: root.mono
            Layout.fillWidth: true
            text: root.text
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: root.tint
            font.family: AppTheme.monoFamily
            font.pixelSize: 13
            selectionColor: AppTheme.alpha(root.tint, 0.3)
        }
        AppText {
            objectName: "messageLabel"
            visible: !root.mono
            Layout.fillWidth: true
            text: root.text
            color: root.tint
            textStyle: "bodySmall"
            wrapMode: Text.Wrap
            maximumLineCount: root.maxLines > 0 ? root.maxLines : 1000
            elide: Text.ElideRight
        }
    }
}
