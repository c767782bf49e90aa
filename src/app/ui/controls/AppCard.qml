import QtQuick
import Corvane

// A rounded, bordered box around its content. With an action it reacts to
// hover and press with a tint clipped to the same radius. The content gets
// the card's inner area as its parent: size it with anchors.fill: parent or
// width: parent.width; the card's implicit size follows its first child.
Rectangle {
    id: root
    default property alias content: holder.data
    property real padding: 16
    property color borderColor: AppTheme.tokens.border
    property var action: null

    readonly property Item _child: holder.children.length > 0 ? holder.children[0] : null

    color: AppTheme.tokens.card
    radius: 16
    border.width: 1
    border.color: borderColor
    implicitWidth: (_child ? _child.implicitWidth : 0) + 2 * padding
    implicitHeight: (_child ? _child.implicitHeight : 0) + 2 * padding

    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: root.padding
    }

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: AppTheme.colors.onSurface
        opacity: !root.action ? 0 : tap.pressed ? 0.08 : tap.containsMouse ? 0.04 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }

    MouseArea {
        id: tap
        anchors.fill: parent
        enabled: root.action !== null && root.action !== undefined
        hoverEnabled: enabled
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.action()
    }
}
