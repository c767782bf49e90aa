import QtQuick
import Corvane

// A round previous/next button over the media: a white chevron on a white
// circle at 12 %. Unavailable, it is drawn at 25 % and does nothing; it
// still takes its clicks (an Item's `enabled: false` would let them through
// to the media beneath, where a click beside the picture closes the dialog).
Rectangle {
    id: button
    property bool forward: true
    property bool available: true
    property string tooltip
    signal activated()

    width: 48
    height: 48
    radius: 24
    color: Qt.rgba(1, 1, 1, mouse.containsMouse && available ? 0.2 : 0.12)
    opacity: available ? 1 : 0.25
    Behavior on opacity { NumberAnimation { duration: 150 } }
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: if (available && enabled) activated()

    AppIcon {
        anchors.centerIn: parent
        width: 30
        height: 30
        // Mirrored layouts point the chevrons the other way.
        name: button.forward !== button.LayoutMirroring.enabled ? "chevron_right" : "chevron_left"
        color: "white"
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.available ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (button.available) button.activated()
    }
    AppToolTip {
        text: button.tooltip
        visible: mouse.containsMouse && button.tooltip.length > 0
        delay: 500
    }
}
