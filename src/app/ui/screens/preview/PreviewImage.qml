import QtQuick
import Corvane

// The photo view: the large preview (or the full-size file) scaled to fit,
// with the item's memoised thumbnail standing in while it loads, or a large
// picture icon when there is nothing to show. Wheel or pinch zooms around
// the pointer between 1× and 8×, dragging pans while zoomed, a double click
// switches between fit and 2×. The zoom lives in `view` (the dialog), so
// moving to another item resets it; the photo always covers the frame
// while zoomed.
Item {
    id: root
    objectName: "previewImage"
    property string path
    property var view   // holds zoom, panX, panY
    // The picture's rectangle inside the frame at 1×.
    readonly property rect pictureRect: {
        const shown = big.status === Image.Ready ? big : (stand.status === Image.Ready ? stand : null)
        if (!shown)
            return Qt.rect(0, 0, 0, 0)
        return Qt.rect((width - shown.paintedWidth) / 2, (height - shown.paintedHeight) / 2,
                       shown.paintedWidth, shown.paintedHeight)
    }
    readonly property bool showingPreview: big.status === Image.Ready
    readonly property bool loading: preview.running
    signal outsideClicked()

    Accessible.role: Accessible.Graphic
    Accessible.name: root.path

    // The picture's texture is freed by a frame drawn after the view went;
    // nothing else may draw for a long while (the dialog closed over a still
    // window), so the view asks its window for that frame.
    property var _window: null
    Window.onWindowChanged: if (Window.window) _window = Window.window
    Component.onCompleted: if (Window.window) _window = Window.window
    Component.onDestruction: if (_window) _window.update()

    MediaFile {
        id: preview
        path: root.path
        kind: MediaFile.Preview
    }
    MediaFile {
        id: thumb
        path: root.path
        kind: MediaFile.Thumbnail
    }

    function clampPan(x, y, zoom) {
        return Qt.point(Math.min(0, Math.max(width - width * zoom, x)),
                        Math.min(0, Math.max(height - height * zoom, y)))
    }
    // Zooms to `zoom` keeping the frame point (px, py) where it is.
    function zoomAt(px, py, zoom) {
        const z = Math.max(1, Math.min(8, zoom))
        const f = z / view.zoom
        const p = clampPan(px - (px - view.panX) * f, py - (py - view.panY) * f, z)
        view.zoom = z
        view.panX = p.x
        view.panY = p.y
    }
    function panBy(dx, dy) {
        const p = clampPan(view.panX + dx, view.panY + dy, view.zoom)
        view.panX = p.x
        view.panY = p.y
    }

    Item {
        id: frame
        anchors.fill: parent
        clip: true

        Item {
            id: content
            objectName: "previewContent"
            width: frame.width
            height: frame.height
            x: root.view ? root.view.panX : 0
            y: root.view ? root.view.panY : 0
            scale: root.view ? root.view.zoom : 1
            transformOrigin: Item.TopLeft

            Image {
                id: stand
                objectName: "previewThumb"
                anchors.fill: parent
                visible: !root.showingPreview
                source: thumb.url
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                smooth: true
            }
            Image {
                id: big
                objectName: "previewPicture"
                // Fitted by hand and stretched to that rectangle: with
                // PreserveAspectFit Qt Quick decodes a smaller picture scaled
                // UP to sourceSize (a 1200 × 800 photo became 45 MB).
                readonly property real fit: implicitWidth > 0 && implicitHeight > 0
                                            ? Math.min(content.width / implicitWidth, content.height / implicitHeight) : 0
                anchors.centerIn: parent
                width: implicitWidth * fit
                height: implicitHeight * fit
                source: preview.url
                fillMode: Image.Stretch
                asynchronous: true
                smooth: true
                mipmap: true
                autoTransform: true
                sourceSize.width: 4096
                sourceSize.height: 4096
                // Up to 4096 × 4096 decoded (64 MB, and as much again in its
                // mipmapped texture): kept out of Qt Quick's image cache, so
                // both go with the view (moving on, closing) instead of
                // staying for the cache's 30 s.
                cache: false
            }
        }
    }

    AppIcon {
        objectName: "previewPlaceholder"
        anchors.centerIn: parent
        width: 96
        height: 96
        name: "image"
        color: Qt.rgba(1, 1, 1, 0.24)
        visible: !root.showingPreview && stand.status !== Image.Ready
    }

    Rectangle {
        objectName: "previewLoadingNote"
        visible: root.loading && !root.showingPreview
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: note.implicitWidth + 24
        height: note.implicitHeight + 14
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.55)
        Row {
            id: note
            anchors.centerIn: parent
            spacing: 8
            Rectangle {
                width: 14
                height: 14
                radius: 7
                anchors.verticalCenter: parent.verticalCenter
                color: "transparent"
                border.width: 2
                border.color: Qt.rgba(1, 1, 1, 0.7)
                Rectangle {
                    width: 4
                    height: 4
                    radius: 2
                    color: "white"
                    x: 5
                    y: -1
                }
                RotationAnimator on rotation {
                    running: root.loading
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.tr("gallery.thumbnail_loading")
                color: Qt.rgba(1, 1, 1, 0.85)
                font.family: AppTheme.fontFamily
                font.pixelSize: 12
            }
        }
    }

    MouseArea {
        id: mouse
        objectName: "previewMouse"
        anchors.fill: parent
        property point last
        property bool dragged: false
        cursorShape: root.view && root.view.zoom > 1 ? (pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor)
                                                      : Qt.ArrowCursor
        onPressed: function (event) {
            last = Qt.point(event.x, event.y)
            dragged = false
        }
        onPositionChanged: function (event) {
            if (!pressed || root.view.zoom <= 1)
                return
            root.panBy(event.x - last.x, event.y - last.y)
            last = Qt.point(event.x, event.y)
            dragged = true
        }
        onClicked: function (event) {
            if (dragged || root.view.zoom > 1)
                return
            const r = root.pictureRect
            if (event.x < r.x || event.x > r.x + r.width || event.y < r.y || event.y > r.y + r.height)
                root.outsideClicked()
        }
        onDoubleClicked: function (event) {
            root.zoomAt(event.x, event.y, root.view.zoom > 1 ? 1 : 2)
        }
        onWheel: function (wheel) {
            const steps = wheel.angleDelta.y !== 0 ? wheel.angleDelta.y : wheel.pixelDelta.y
            root.zoomAt(wheel.x, wheel.y, root.view.zoom * Math.pow(1.0015, steps))
        }
    }
    PinchHandler {
        id: pinch
        target: null
        property real startZoom: 1
        onActiveChanged: if (active) startZoom = root.view.zoom
        onActiveScaleChanged: root.zoomAt(centroid.position.x, centroid.position.y, startZoom * activeScale)
    }
}
