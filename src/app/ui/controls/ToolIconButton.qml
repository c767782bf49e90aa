import QtQuick
import Corvane

// A 20-pixel icon button with a tooltip after 500 ms. The icon takes the
// given colour, else primary when active, else on-surface; without an action
// the button is disabled and drawn in textFaint. Enter and Space press it
// when it has keyboard focus.
FocusScope {
    id: control
    property string iconName
    property string tooltip
    property var action: null
    property bool active: false
    property color iconColor: "transparent"   // transparent: no colour given
    readonly property bool usable: action !== null && action !== undefined
    readonly property bool hovered: mouse.containsMouse

    function trigger() {
        if (usable && enabled)
            action()
    }

    implicitWidth: 36
    implicitHeight: 36
    activeFocusOnTab: usable
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: control.trigger()
    Accessible.ignored: !visible
    Keys.onPressed: function (event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            control.trigger()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: control.active ? AppTheme.alpha(AppTheme.colors.primary, 0.14)
             : mouse.pressed && control.usable ? AppTheme.alpha(AppTheme.colors.onSurface, 0.10)
             : control.hovered && control.usable ? AppTheme.colors.hover
             : AppTheme.alpha(AppTheme.colors.hover, 0)
        border.width: control.activeFocus ? 2 : 0
        border.color: AppTheme.colors.primary
        Behavior on color { ColorAnimation { duration: 120 } }
    }
    AppIcon {
        objectName: "toolIcon"
        anchors.centerIn: parent
        width: 20
        height: 20
        name: control.iconName
        color: !control.usable ? AppTheme.tokens.textFaint
             : control.iconColor.a > 0 ? control.iconColor
             : control.active ? AppTheme.colors.primary : AppTheme.colors.onSurface
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: control.usable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: control.trigger()
    }
    AppToolTip {
        objectName: "toolIconTooltip"
        text: control.tooltip
        visible: control.hovered && control.tooltip.length > 0
        delay: 500
    }
}
