import QtQuick
import Corvane

// The primary call to action: brand gradient, white label and icon (or a
// spinner while loading). Enabled only with an action and while not
// loading; Enter, keypad Enter and Space activate it like a click. Disabled
// it is drawn at 55 % with the plain cursor.
FocusScope {
    id: root
    property string label
    property string icon
    property var action: null
    property bool loading: false
    property bool expand: false
    property bool compact: false
    // Directional icons (a forward arrow) point the other way in a
    // right-to-left layout.
    property bool mirrorIcon: false

    readonly property bool active: action !== null && action !== undefined && !loading
    readonly property real _padX: compact ? 14 : 20
    readonly property real _padY: compact ? 10 : 14

    function trigger() {
        if (active && enabled)
            action()
    }

    activeFocusOnTab: true
    implicitWidth: content.implicitWidth + 2 * _padX
    implicitHeight: content.implicitHeight + 2 * _padY
    width: expand && parent ? parent.width : implicitWidth
    opacity: active ? 1 : 0.55
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: root.trigger()
    Accessible.ignored: !visible

    Behavior on opacity { NumberAnimation { duration: 150 } }

    Keys.onPressed: function (event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            root.trigger()
        }
    }

    SoftShadow {
        anchors.fill: parent
        anchors.margins: -blur
        radius: 12
        blur: root.active && mouse.containsMouse ? 16 : 10
        offsetY: root.active && mouse.containsMouse ? 6 : 4
        color: AppTheme.alpha(AppTheme.brandIndigo, root.active && mouse.containsMouse ? 0.45 : 0.25)
        Behavior on blur { NumberAnimation { duration: 150 } }
    }
    GradientBox {
        anchors.fill: parent
        radius: 12
    }
    Rectangle {
        // press and hover light
        anchors.fill: parent
        radius: 12
        color: "#FFFFFF"
        opacity: !root.active ? 0 : mouse.pressed ? 0.16 : mouse.containsMouse ? 0.08 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }
    Rectangle {
        objectName: "focusOutline"
        anchors.fill: parent
        anchors.margins: -3
        radius: 15
        color: "transparent"
        border.width: 2
        border.color: "#FFFFFF"
        visible: root.activeFocus
    }
    Rectangle {
        // keeps the white focus outline visible on light backgrounds
        anchors.fill: parent
        anchors.margins: -5
        radius: 17
        color: "transparent"
        border.width: 2
        border.color: AppTheme.brandIndigo
        visible: root.activeFocus
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 8
        Item {
            id: spinner
            objectName: "spinner"
            visible: root.loading
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            // Only while it shows: a running animator redraws the window at
            // the full frame rate, hidden button or not.
            RotationAnimator on rotation {
                from: 0; to: 360; duration: 900
                loops: Animation.Infinite
                running: spinner.visible
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: AppTheme.alpha("#FFFFFF", 0.35)
            }
            Rectangle {
                width: 5; height: 5; radius: 2.5
                color: "#FFFFFF"
                x: parent.width / 2 - 2.5
                y: -1.5
            }
        }
        AppIcon {
            visible: !root.loading && root.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            name: root.icon
            color: "#FFFFFF"
            transform: Scale {
                origin.x: 9
                xScale: root.mirrorIcon ? -1 : 1
            }
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textStyle: "label"
            font.pixelSize: root.compact ? 13 : 14
            color: "#FFFFFF"
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.active ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: {
            if (root.active)
                root.forceActiveFocus(Qt.MouseFocusReason)
            root.trigger()
        }
    }
}
