import QtQuick
import QtQuick.Layouts
import Corvane

// A label column 116 wide in textMuted (two lines at most) and the value as
// selectable text beside it, monospaced on request.
RowLayout {
    id: root
    property string label
    property string value
    property bool monospace: false
    spacing: 12

    AppText {
        Layout.preferredWidth: 116
        Layout.alignment: Qt.AlignTop
        text: root.label
        horizontalAlignment: Text.AlignLeft
        color: AppTheme.tokens.textMuted
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    TextEdit {
        textFormat: TextEdit.PlainText
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        text: root.value
        readOnly: true
        selectByMouse: true
        // start-aligned in either direction (mirrors with the layout)
        horizontalAlignment: TextEdit.AlignLeft
        wrapMode: TextEdit.Wrap
        color: AppTheme.colors.onSurface
        selectionColor: AppTheme.alpha(AppTheme.colors.primary, 0.35)
        selectedTextColor: AppTheme.colors.onSurface
        font.family: root.monospace ? AppTheme.monoFamily : AppTheme.fontFamily
        font.pixelSize: 14
        font.weight: Font.Medium
    }
}
