import QtQuick
import QtQuick.Layouts
import Corvane

// "$ " and a command in selectable monospace, always left to right, with a
// copy button that puts the command itself on the clipboard.
Rectangle {
    id: root
    objectName: "commandBox"
    property string command
    implicitHeight: 44
    radius: 10
    color: AppTheme.tokens.surfaceAlt
    border.width: 1
    border.color: AppTheme.tokens.border
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        spacing: 8
        TextEdit {
            textFormat: TextEdit.PlainText
            objectName: "commandText"
            Layout.fillWidth: true
            text: "$ " + root.command
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            horizontalAlignment: TextEdit.AlignLeft
            font.family: AppTheme.monoFamily
            font.pixelSize: 13
            color: AppTheme.colors.onSurface
        }
        ToolIconButton {
            objectName: "commandCopy"
            iconName: "content_copy"
            tooltip: L10n.tr("common.copy")
            action: function () {
                Clipboard.setText(root.command)
                Toasts.showToast(root, L10n.tr("common.copied"))
            }
        }
    }
}
