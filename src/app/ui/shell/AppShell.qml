import QtQuick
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
    // Whether the transfers' mini progress bar is showing; screens keep their
    // floating bars above it.
    property bool miniBarShown: miniBarSlot.visible && miniBar.visible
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

        // The section switcher: the incoming page fades in (ease-out cubic)
        // while sliding up from 1 % of its height, the outgoing page fades
        // out (ease-in cubic) and is then destroyed; 220 ms each. The first
        // page is built once the window has shown its first frame (the
        // sidebar on the window's colour) and enters the same way, so the
        // window appears without waiting for the screen.
        Item {
            id: pages
            objectName: "pages"
            anchors.fill: parent
            property Item current: null
            readonly property string shownSection: current ? current.section : ""
            readonly property bool open: CorvaneApp.firstFrameShown

            function show(target) {
                if (!open || (current && current.section === target))
                    return
                const old = current
                current = pageComponent.createObject(pages, {section: target, opacity: 0, y: pages.height * 0.01})
                fadeIn.createObject(pages, {target: current}).start()
                if (old)
                    fadeOut.createObject(pages, {target: old}).start()
            }

            onOpenChanged: show(shell.section)
            Component.onCompleted: show(shell.section)
        }

        Component {
            id: fadeIn
            ParallelAnimation {
                id: anim
                property Item target
                NumberAnimation { target: anim.target; property: "opacity"; to: 1; duration: 220; easing.type: Easing.OutCubic }
                NumberAnimation { target: anim.target; property: "y"; to: 0; duration: 220; easing.type: Easing.OutCubic }
                onFinished: anim.destroy()
            }
        }
        Component {
            id: fadeOut
            NumberAnimation {
                id: anim
                property: "opacity"
                to: 0
                duration: 220
                easing.type: Easing.InCubic
                onFinished: {
                    if (anim.target)
                        anim.target.destroy()
                    anim.destroy()
                }
            }
        }

        Connections {
            target: shell
            function onSectionChanged() { pages.show(shell.section) }
        }

        Item {
            id: miniBarSlot
            objectName: "miniBarSlot"
            visible: shell.section !== "transfers"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            width: parent.width
            height: miniBar.implicitHeight

            TransferMiniBar {
                id: miniBar
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width - 40)
                backdrop: pages
            }
        }
    }

    Component {
        id: pageComponent
        SectionPage {
            width: pages.width
            height: pages.height
            appShell: shell
        }
    }
}
