import QtQuick
import QtQuick.Templates as T
import Corvane

// The player's controls over the bottom of a video: play/pause, the elapsed
// time, a seek bar, the total time and mute. Shown while the pointer moves
// over the video and for 2 s after it stops.
Item {
    id: controls
    property MpvPlayer player
    property bool pointerInside: false
    property bool _recent: false

    function wake() {
        _recent = true
        idle.restart()
    }

    readonly property bool shown: player !== null && player.loaded
                                  && ((pointerInside && _recent) || seekBar.pressed)
    height: 52
    opacity: shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 180 } }

    Timer {
        id: idle
        interval: 2000
        onTriggered: controls._recent = false
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.6) }
        }
    }

    Row {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10
        // Media controls read left to right in every language: the dialog's
        // mirroring would turn this Row around.
        layoutDirection: Qt.LeftToRight
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true

        ToolIconButton {
            id: playPause
            objectName: "videoPlayPause"
            anchors.verticalCenter: parent.verticalCenter
            iconName: controls.player && controls.player.paused ? "play_arrow" : "pause"
            iconColor: "white"
            tooltip: L10n.tr(controls.player && controls.player.paused ? "video.play" : "video.pause")
            action: function () { controls.player.togglePause() }
        }
        Text {
            id: elapsed
            textFormat: Text.PlainText
            objectName: "videoElapsed"
            anchors.verticalCenter: parent.verticalCenter
            text: Fmt.seconds(controls.player ? controls.player.position : 0, L10n.isFa)
            color: "white"
            font.family: AppTheme.fontFamily
            font.pixelSize: 12
        }
        T.Slider {
            id: seekBar
            objectName: "videoSeek"
            anchors.verticalCenter: parent.verticalCenter
            // From the siblings' widths, never from its own x: the Row sets x
            // while it lays out, and a width that follows it polishes the Row
            // again without end.
            width: Math.max(0, row.width - playPause.width - elapsed.width - total.width - mute.width
                               - 4 * row.spacing)
            height: 24
            from: 0
            to: Math.max(0.001, controls.player ? controls.player.duration : 1)
            value: pressed ? value : (controls.player ? controls.player.position : 0)
            live: false
            Accessible.name: L10n.tr("video.seek")
            onMoved: controls.player.seek(value)
            onPressedChanged: if (!pressed) controls.player.seek(value)
            background: Rectangle {
                x: seekBar.leftPadding
                y: seekBar.topPadding + seekBar.availableHeight / 2 - height / 2
                width: seekBar.availableWidth
                height: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.25)
                Rectangle {
                    width: seekBar.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: "white"
                }
            }
            handle: Rectangle {
                x: seekBar.leftPadding + seekBar.visualPosition * (seekBar.availableWidth - width)
                y: seekBar.topPadding + seekBar.availableHeight / 2 - height / 2
                width: 12
                height: 12
                radius: 6
                color: "white"
            }
        }
        Text {
            textFormat: Text.PlainText
            id: total
            objectName: "videoTotal"
            anchors.verticalCenter: parent.verticalCenter
            text: Fmt.seconds(controls.player ? controls.player.duration : 0, L10n.isFa)
            color: Qt.rgba(1, 1, 1, 0.75)
            font.family: AppTheme.fontFamily
            font.pixelSize: 12
        }
        ToolIconButton {
            id: mute
            objectName: "videoMute"
            anchors.verticalCenter: parent.verticalCenter
            iconName: controls.player && controls.player.muted ? "volume_off" : "volume_up"
            iconColor: "white"
            tooltip: L10n.tr(controls.player && controls.player.muted ? "video.unmute" : "video.mute")
            action: function () { controls.player.muted = !controls.player.muted }
        }
    }
}
