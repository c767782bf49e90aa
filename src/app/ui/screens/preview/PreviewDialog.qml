import QtQuick
import QtQuick.Templates as T
import Corvane

// One item of the gallery at full size over a window darkened to 85 %, with
// stepping through the gallery's list (buttons and arrow keys, mirrored in
// right-to-left layouts), the item's details, and a transfer of just this
// item. Opened through Dialogs.showPreview(item, items): `item` is the
// chosen item (a map with its path, or a path), `items` the visible items
// in order (paths or maps). An item missing from the list starts at the
// first. Escape, the close button or a click on the dark background close it.
T.Popup {
    id: dialog
    objectName: "previewDialog"

    property var item: null
    property var items: []
    property int index: 0
    property bool infoVisible: true
    // The photo view's pan and zoom; reset on every move.
    property real zoom: 1
    property real panX: 0
    property real panY: 0

    readonly property int count: items ? items.length : 0
    // The items belong to the open library: when it closes (the phone was
    // pulled out, disconnected, another phone chosen) the preview goes with
    // it rather than stay over emptied items.
    readonly property bool libraryOpen: DeviceProvider.libraryOpen
    onLibraryOpenChanged: if (!libraryOpen && opened) close()
    readonly property string currentPath: count > 0 ? pathOf(items[index]) : pathOf(item)

    function pathOf(entry) {
        if (entry === null || entry === undefined)
            return ""
        return typeof entry === "string" ? entry : (entry.path || "")
    }
    function _go(delta) {
        const next = Math.max(0, Math.min(count - 1, index + delta))
        if (next === index || count === 0)
            return
        index = next
        zoom = 1
        panX = 0
        panY = 0
    }
    function startIndex() {
        const path = pathOf(item)
        for (let i = 0; i < count; ++i) {
            if (pathOf(items[i]) === path)
                return i
        }
        return 0
    }

    // A fresh view for every item, built once the details of the new path
    // are in (so a video never starts in a photo view or the other way).
    function _rebuild() {
        if (media.path === currentPath && media.sourceComponent !== null)
            return
        media.sourceComponent = null
        media.path = currentPath
        media.sourceComponent = details.type === "video" ? videoView : imageView
    }

    Component.onCompleted: {
        index = startIndex()
        _rebuild()
    }
    onCurrentPathChanged: Qt.callLater(_rebuild)

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    // The window beneath is out of reach while it shows, and the preview
    // while a dialog shows over it (see Dialogs.modals).
    enabled: !visible || Dialogs.isTopModal(dialog)
    onVisibleChanged: Dialogs.setModal(dialog, visible)
    Component.onDestruction: Dialogs.setModal(dialog, false)
    focus: true
    closePolicy: T.Popup.NoAutoClose   // Escape and clicks are handled below
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.85) }
    background: null
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 140 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 } }

    MediaDetails {
        id: details
        path: dialog.currentPath
        persian: L10n.isFa
    }

    contentItem: FocusScope {
        id: scope
        objectName: "previewScope"
        focus: true
        Accessible.role: Accessible.Dialog
        Accessible.name: details.name
        LayoutMirroring.enabled: L10n.isFa
        LayoutMirroring.childrenInherit: true

        Keys.onPressed: function (event) {
            if (event.isAutoRepeat) {
                event.accepted = event.key === Qt.Key_Left || event.key === Qt.Key_Right
                return
            }
            const rtl = L10n.isFa
            switch (event.key) {
            case Qt.Key_Right:
                dialog._go(rtl ? -1 : 1)
                break
            case Qt.Key_Left:
                dialog._go(rtl ? 1 : -1)
                break
            case Qt.Key_Escape:
                dialog.close()
                break
            case Qt.Key_I:
                dialog.infoVisible = !dialog.infoVisible
                break
            case Qt.Key_Space:
                if (!media.item || !media.item.togglePause)
                    return
                media.item.togglePause()
                break
            default:
                return
            }
            event.accepted = true
        }

        // The backdrop: a click outside the controls and the media closes.
        MouseArea {
            objectName: "previewBackdrop"
            anchors.fill: parent
            onClicked: dialog.close()
        }

        PreviewTopBar {
            id: topBar
            objectName: "previewTopBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            details: details
            position: dialog.index + 1
            count: dialog.count
            infoVisible: dialog.infoVisible
            onCloseRequested: dialog.close()
            onInfoToggled: dialog.infoVisible = !dialog.infoVisible
            onTransferRequested: Dialogs.showTransfer([details.itemMap])
        }

        Item {
            id: mediaArea
            objectName: "previewMediaArea"
            anchors.top: topBar.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: info.visible ? info.left : parent.right

            Loader {
                id: media
                objectName: "previewMedia"
                anchors.fill: parent
                anchors.margins: 24
                property string path
            }

            PreviewNavButton {
                objectName: "previewPrevious"
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                forward: false
                available: dialog.index > 0
                tooltip: L10n.tr("gallery.previous")
                onActivated: dialog._go(-1)
            }
            PreviewNavButton {
                objectName: "previewNext"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                forward: true
                available: dialog.index < dialog.count - 1
                tooltip: L10n.tr("gallery.next")
                onActivated: dialog._go(1)
            }
        }

        PreviewInfoPanel {
            id: info
            visible: dialog.infoVisible
            anchors.right: parent.right
            anchors.top: topBar.bottom
            anchors.bottom: parent.bottom
            anchors.rightMargin: 16
            anchors.topMargin: 16
            anchors.bottomMargin: 16
            width: 320
            details: details
        }
    }

    Component {
        id: imageView
        PreviewImage {
            path: media.path
            view: dialog
            onOutsideClicked: dialog.close()
        }
    }
    Component {
        id: videoView
        VideoPreview {
            path: media.path
        }
    }
}
