import QtQuick
import QtQuick.Templates as T
import Corvane

// The theme's text field: dense, filled with surfaceAlt, radius 12,
// bordered; a 1.5-pixel primary outline when focused; hint in textMuted.
T.TextField {
    id: control
    // Out of sight is out of a screen reader's reach too.
    Accessible.ignored: !visible
    implicitWidth: Math.max(200, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(40, contentHeight + topPadding + bottomPadding)
    leftPadding: 14
    rightPadding: 14
    topPadding: 12
    bottomPadding: 12
    color: AppTheme.colors.onSurface
    placeholderTextColor: AppTheme.tokens.textMuted
    selectionColor: AppTheme.alpha(AppTheme.colors.primary, 0.35)
    selectedTextColor: AppTheme.colors.onSurface
    font.family: AppTheme.fontFamily
    font.pixelSize: 14
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true

    Text {
        textFormat: Text.PlainText
        x: control.leftPadding
        width: control.width - control.leftPadding - control.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        elide: Text.ElideRight
        horizontalAlignment: control.effectiveHorizontalAlignment
        visible: !control.length && !control.preeditText
    }
    background: Rectangle {
        radius: 12
        color: AppTheme.tokens.surfaceAlt
        border.width: control.activeFocus ? 1.5 : 1
        border.color: control.activeFocus ? AppTheme.colors.primary : AppTheme.tokens.border
    }
}
