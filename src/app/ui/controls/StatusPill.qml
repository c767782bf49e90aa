import QtQuick
import Corvane

// A fully rounded pill tinted with a status colour: a pulsing dot or an
// icon, then the label in the colour.
Item {
    id: root
    property string label
    property color color: AppTheme.colors.primary
    property string icon
    property bool pulse: false

    implicitHeight: 26
    implicitWidth: row.implicitWidth + 22

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: AppTheme.alpha(root.color, 0.14)
        border.width: 1
        border.color: AppTheme.alpha(root.color, 0.35)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 7
        PulseDot {
            visible: root.pulse
            anchors.verticalCenter: parent.verticalCenter
            color: root.color
        }
        AppIcon {
            visible: !root.pulse && root.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: 13
            height: 13
            name: root.icon
            color: root.color
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textStyle: "caption"
            font.weight: Font.DemiBold
            color: root.color
        }
    }
}
