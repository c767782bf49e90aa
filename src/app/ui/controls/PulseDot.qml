import QtQuick
import Corvane

// An 8-pixel dot whose glow breathes: v runs 0 → 1 → 0 over 1200 ms each
// way, forever; the glow's opacity is 0.6 × v, its spread 2 × v + 1 and its
// blur 6 × v + 6 (drawn as two soft rings, so it shows on every backend).
Item {
    id: root
    property color color: AppTheme.colors.primary
    property real v: 0
    implicitWidth: 8
    implicitHeight: 8

    SequentialAnimation on v {
        loops: Animation.Infinite
        running: root.visible
        NumberAnimation { from: 0; to: 1; duration: 1200; easing.type: Easing.InOutSine }
        NumberAnimation { from: 1; to: 0; duration: 1200; easing.type: Easing.InOutSine }
    }

    Repeater {
        model: 3
        Rectangle {
            readonly property real reach: (2 * root.v + 1) + (6 * root.v + 6) * (index + 1) / 6
            anchors.centerIn: parent
            width: 8 + 2 * reach
            height: width
            radius: width / 2
            color: root.color
            opacity: 0.6 * root.v * (0.45 - index * 0.13)
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 4
        color: root.color
    }
}
