import QtQuick
import Corvane

// A small circular progress indicator: a faint ring with a dot running round
// it, stroke 2, in `color`.
Item {
    id: root
    property color color: AppTheme.colors.primary
    property bool running: visible
    implicitWidth: 18
    implicitHeight: 18

    RotationAnimator on rotation {
        from: 0; to: 360; duration: 900
        loops: Animation.Infinite
        running: root.running
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.color.a * 0.35)
    }
    Rectangle {
        width: 5; height: 5; radius: 2.5
        color: root.color
        x: parent.width / 2 - 2.5
        y: -1.5
    }
}
