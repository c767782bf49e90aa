import QtQuick
import QtQuick.Templates as T
import Corvane

// A 20-pixel icon button with a tooltip after 500 ms. The icon takes the
// given colour, else primary when active, else on-surface; without an action
// the button is disabled and drawn in textFaint.
T.AbstractButton {
    id: control
    property string iconName
    property string tooltip
    property var action: null
    property bool active: false
    property color iconColor: "transparent"   // transparent = no colour given

    enabled: action !== null && action !== undefined
    implicitWidth: 36
    implicitHeight: 36
    padding: 8
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: tooltip

    onClicked: if (enabled) action()

    contentItem: AppIcon {
        name: control.iconName
        color: !control.enabled ? AppTheme.tokens.textFaint
             : control.iconColor.a > 0 ? control.iconColor
             : control.active ? AppTheme.colors.primary : AppTheme.colors.onSurface
    }
    background: Rectangle {
        radius: 10
        color: control.active ? AppTheme.alpha(AppTheme.colors.primary, 0.14)
             : control.down ? AppTheme.alpha(AppTheme.colors.onSurface, 0.10)
             : control.hovered && control.enabled ? AppTheme.colors.hover : "transparent"
        border.width: control.visualFocus ? 2 : 0
        border.color: AppTheme.colors.primary
        Behavior on color { ColorAnimation { duration: 120 } }
    }

    AppToolTip {
        objectName: "toolIconTooltip"
        text: control.tooltip
        visible: control.hovered && control.tooltip.length > 0
        delay: 500
    }
}
