import QtQuick
import Corvane

// Plays one video of the open library: downloads its full-size file through
// the thumbnail service (cached), then plays it at once on black with our
// controls. Hardware decoding follows the setting at the moment the view is
// made. Loading and failures show a status panel. The player goes with the
// view, so a new item gets a new view and a new player.
Item {
    id: root
    objectName: "videoPreview"
    property string path

    readonly property bool loading: file.running
    readonly property string error: file.failed ? (file.errorText.length > 0 ? file.errorText
                                                                             : L10n.tr("gallery.video_failed"))
                                                : player.error
    readonly property alias player: player

    function togglePause() {
        if (player.loaded)
            player.togglePause()
    }

    Accessible.role: Accessible.Animation
    // What a screen reader hears is what the view shows: the failure, the
    // loading note, or that a video is playing here.
    Accessible.name: root.error.length > 0 ? root.error
                     : root.loading ? L10n.tr("gallery.video_loading") : L10n.tr("gallery.videos")

    MediaFile {
        id: file
        path: root.path
        kind: MediaFile.Original
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
        radius: 16
        visible: !root.loading && root.error.length === 0
    }

    MpvPlayer {
        id: player
        objectName: "videoPlayer"
        anchors.fill: parent
        anchors.margins: 1
        visible: !root.loading && root.error.length === 0
        hardwareDecoding: SettingsProvider.videoHardwareAcceleration
        source: file.url
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onPositionChanged: videoControls.wake()
        onEntered: videoControls.wake()
        onClicked: root.togglePause()
    }

    VideoControls {
        id: videoControls
        objectName: "videoControls"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        player: player
        pointerInside: hover.hovered
        visible: root.error.length === 0 && opacity > 0
    }
    HoverHandler { id: hover }

    MediaStatus {
        objectName: "videoLoading"
        visible: root.loading
        busy: true
        text: L10n.tr("gallery.video_loading")
    }
    MediaStatus {
        objectName: "videoError"
        visible: !root.loading && root.error.length > 0
        iconName: "error"
        text: root.error
    }
}
