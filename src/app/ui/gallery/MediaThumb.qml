import QtQuick
import Corvane

// One item's thumbnail: the placeholder (a spinner while the thumbnail is
// on its way, else a picture or video-camera icon) until the image is there,
// then the image, cropped to fill, decoded at 400 pixels wide off the UI
// thread; it fades in over 220 ms unless it was there at once. A file that
// cannot be decoded leaves the placeholder.
Item {
    id: root
    property var item: null   // an item map (path, type, …)
    property int visibleIndex: -1  // the item's place in the visible list
    property int decodeWidth: 400
    readonly property bool shown: image.status === Image.Ready

    ThumbRequest {
        id: request
        path: root.item ? root.item.path : ""
        index: root.visibleIndex
    }

    Rectangle {
        objectName: "thumbPlaceholder"
        anchors.fill: parent
        color: AppTheme.tokens.surfaceAlt
        visible: !root.shown || image.opacity < 1

        Spinner {
            objectName: "thumbSpinner"
            anchors.centerIn: parent
            visible: request.loading
            running: visible
            width: 18
            height: 18
            color: AppTheme.alpha(AppTheme.tokens.textMuted, 0.6)
        }
        AppIcon {
            objectName: "thumbPlaceholderIcon"
            anchors.centerIn: parent
            visible: !request.loading
            width: 28
            height: 28
            name: root.item && root.item.type === "video" ? "videocam" : "image"
            color: AppTheme.alpha(AppTheme.tokens.textMuted, 0.6)
        }
    }

    Image {
        id: image
        objectName: "thumbImage"
        anchors.fill: parent
        source: request.source
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: root.decodeWidth
        smooth: true
        mipmap: false
        visible: status === Image.Ready
        opacity: 1
        onStatusChanged: {
            if (status !== Image.Ready)
                return
            fade.stop()
            if (request.synchronous) {
                opacity = 1
            } else {
                opacity = 0
                fade.start()
            }
        }
        NumberAnimation on opacity {
            id: fade
            running: false
            to: 1
            duration: 220
            easing.type: Easing.OutCubic
        }
    }
}
