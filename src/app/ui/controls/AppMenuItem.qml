import QtQuick
import QtQuick.Templates as T
import Corvane

// One entry of an AppMenu: radius 10, hover surface on highlight.
T.MenuItem {
    id: control
    property string iconName
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(36, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    hoverEnabled: true
    font.family: AppTheme.fontFamily
    font.pixelSize: 14

    contentItem: Row {
        spacing: 10
        AppIcon {
            visible: control.iconName.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            name: control.iconName
            color: AppTheme.tokens.textMuted
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.enabled ? AppTheme.colors.onSurface : AppTheme.tokens.textFaint
        }
    }
    background: Rectangle {
        radius: 10
        color: control.highlighted ? AppTheme.colors.hover : "transparent"
    }
}
