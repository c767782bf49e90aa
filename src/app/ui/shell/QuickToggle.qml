import QtQuick
import Corvane

// A rounded button on the surface colour with a 16-pixel icon and a short
// text, centred; a tap runs its action.
Rectangle {
    id: root
    property string icon
    property string label
    property var action: null

    implicitHeight: 36
    radius: 10
    color: mouse.containsMouse ? AppTheme.colors.hover : AppTheme.colors.surface
    border.width: 1
    border.color: AppTheme.tokens.border
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (root.action && enabled) root.action()
    Accessible.ignored: !visible
    Behavior on color { ColorAnimation { duration: 120 } }

    Row {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 16)
        spacing: 6
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            name: root.icon
            color: AppTheme.colors.onSurface
        }
        AppText {
            objectName: "quickToggleText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.width - 40)
            text: root.label
            textStyle: "label"
            // a Persian label keeps the Persian font in the English interface
            font.family: /[\u0600-\u06FF]/.test(root.label) ? AppTheme.fontFamilyFor("fa") : AppTheme.fontFamily
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.action) root.action()
    }
}
