import QtQuick
import Corvane

// The phone picture: expanding rings while something runs, a soft glow in
// the status colour once paired or waiting for trust, the phone with its
// screen for the stage, and the logo.
Item {
    id: root
    property string stage
    implicitWidth: 260
    implicitHeight: 300

    readonly property bool rings: ["searching", "checkingTools", "deviceFound", "pairing", "loadingLibrary"].indexOf(stage) >= 0
    readonly property bool good: stage === "paired" || stage === "ready"
    readonly property bool trust: stage === "trustRequired" || stage === "locked"
    property bool _animStarted: false
    property real v: 0
    onRingsChanged: if (rings) _animStarted = true
    Component.onCompleted: if (rings) _animStarted = true

    NumberAnimation on v {
        running: root._animStarted && root.visible
        from: 0
        to: 1
        duration: 2000
        loops: Animation.Infinite
    }

    GlowDisc {
        anchors.centerIn: parent
        width: 250
        height: 250
        visible: root.good || root.trust
        glowColor: root.good ? AppTheme.tokens.success : AppTheme.tokens.warning
        strength: 0.22
    }

    Repeater {
        model: 3
        Rectangle {
            required property int index
            readonly property real t: (root.v + index / 3) % 1
            visible: root.rings
            anchors.centerIn: parent
            width: 120 + 180 * t
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(14 / 255, 165 / 255, 233 / 255, (1 - t) * 0.5)
        }
    }

    SoftShadow {
        anchors.fill: body
        radius: 26
        blur: 24
        offsetY: 10
        color: Qt.rgba(0, 0, 0, AppTheme.isDark ? 0.55 : 0.28)
    }
    Rectangle {
        id: body
        objectName: "phoneBody"
        anchors.centerIn: parent
        width: 120
        height: 232
        radius: 26
        color: "#0F172A"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.14)

        Item {
            id: screen
            anchors.fill: parent
            anchors.margins: 7
            Rectangle {
                anchors.fill: parent
                radius: 18
                visible: root.good
                gradient: Gradient {
                    orientation: Gradient.Vertical
                    GradientStop { position: 0; color: "#5B5BF6" }
                    GradientStop { position: 0.55; color: "#7C3AED" }
                    GradientStop { position: 1; color: "#0EA5E9" }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 18
                visible: !root.good
                gradient: Gradient {
                    GradientStop { position: 0; color: AppTheme.colors.surface }
                    GradientStop { position: 1; color: AppTheme.tokens.surfaceAlt }
                }
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 8
                width: 34
                height: 9
                radius: 4.5
                color: "#0F172A"
            }
            Column {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -14
                spacing: 8
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 42
                    height: 42
                    name: root.good ? "check" : root.trust ? "lock_open" : "usb"
                    color: root.good ? "#FFFFFF" : root.trust ? AppTheme.tokens.warning : AppTheme.tokens.textMuted
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.trust
                    text: "Trust"
                    color: AppTheme.tokens.warning
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
            }
            AppLogo {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 14
                size: 44
            }
        }
    }
}
