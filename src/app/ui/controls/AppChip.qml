import QtQuick
import QtQuick.Templates as T
import Corvane

// The theme's chip: surfaceAlt, bordered, radius 10, padding 10 × 6; when
// checked it is tinted with primary at 18 %.
T.Button {
    id: control
    // Out of sight is out of a screen reader's reach too.
    Accessible.ignored: !visible
    property string iconName
    checkable: true
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
    hoverEnabled: true
    font.family: AppTheme.fontFamily
    font.pixelSize: 13
    font.weight: Font.Medium

    contentItem: Row {
        spacing: 6
        AppIcon {
            visible: control.iconName.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: 15
            height: 15
            name: control.iconName
            color: control.checked ? AppTheme.colors.primary : AppTheme.tokens.textMuted
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.checked ? AppTheme.colors.primary : AppTheme.colors.onSurface
        }
    }
    background: Rectangle {
        radius: 10
        color: control.checked ? AppTheme.alpha(AppTheme.colors.primary, 0.18)
             : control.hovered ? AppTheme.colors.hover : AppTheme.tokens.surfaceAlt
        border.width: 1
        border.color: control.checked ? AppTheme.alpha(AppTheme.colors.primary, 0.4) : AppTheme.tokens.border
        Behavior on color { ColorAnimation { duration: 120 } }
    }
}
