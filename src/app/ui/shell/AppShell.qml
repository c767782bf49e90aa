import QtQuick
import QtQuick.Controls.Basic
import Corvane

// The frame around every screen: the sidebar on the reading-start side and
// the current section's screen beside it, switched with a 220 ms cross-fade
// and a small upward slide; the transfers' mini progress bar floats 20 above
// the bottom everywhere but on the transfers section.
Item {
    id: shell
    objectName: "appShell"

    // device, photos, videos, favorites, hidden, albums, transfers, settings, about
    property string section: "device"
    readonly property bool libraryReady: DeviceProvider.libraryAvailable
    readonly property var _alwaysOpen: ["device", "transfers", "settings", "about"]
    readonly property var _galleryScopes: ({photos: "all", videos: "videos", favorites: "favorites", hidden: "hidden"})

    // Navigation: a gallery section sets its scope before it is shown.
    function _go(target) {
        const scope = _galleryScopes[target]
        if (scope !== undefined)
            LibraryProvider.setScopeByName(scope)
        section = target
    }

    // Shows one album: the gallery with the album scope, photos highlighted.
    function _openAlbum(albumId) {
        LibraryProvider.setScopeByName("album", albumId)
        section = "photos"
    }

    // Without an open library only the always-open sections may stay; the
    // switch back to the device section happens after the current frame.
    function _checkLibrary() {
        if (!libraryReady && _alwaysOpen.indexOf(section) < 0)
            Qt.callLater(shell._fallBack)
    }
    function _fallBack() {
        if (!libraryReady && _alwaysOpen.indexOf(section) < 0)
            section = "device"
    }
    onLibraryReadyChanged: _checkLibrary()
    onSectionChanged: _checkLibrary()
    Connections {
        target: DeviceProvider
        function onChanged() { shell._checkLibrary() }
    }

    Sidebar {
        id: sidebar
        objectName: "sidebar"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 248
        section: shell.section
        go: function (target) { shell._go(target) }
    }

    Item {
        id: content
        objectName: "content"
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        clip: true

        StackView {
            id: pages
            objectName: "pages"
            anchors.fill: parent
            Component.onCompleted: push(pageComponent, {section: shell.section}, StackView.Immediate)
            readonly property string shownSection: currentItem ? currentItem.section : ""

            replaceEnter: Transition {
                ParallelAnimation {
                    NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
                    NumberAnimation { property: "y"; from: pages.height * 0.01; to: 0; duration: 220; easing.type: Easing.OutCubic }
                }
            }
            replaceExit: Transition {
                NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 220; easing.type: Easing.InCubic }
            }
        }

        Connections {
            target: shell
            function onSectionChanged() {
                if (pages.shownSection !== shell.section)
                    pages.replace(pageComponent, {section: shell.section}, StackView.Transition)
            }
        }

        Item {
            id: miniBarSlot
            objectName: "miniBarSlot"
            visible: shell.section !== "transfers"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            width: parent.width
            height: childrenRect.height
        }
    }

    Component {
        id: pageComponent
        SectionPage {
            appShell: shell
        }
    }
}
