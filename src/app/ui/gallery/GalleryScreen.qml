import QtQuick
import QtQuick.Layouts
import Corvane

// The library's main screen: the toolbar, the invitation to load the photo
// library while none is loaded, the grid of tiles grouped by month (or an
// empty view), and the floating selection bar while items are selected.
FocusScope {
    id: root
    objectName: "galleryScreen"
    // Called by the back button of the album scope.
    property var backToAlbums: null
    // Whether the transfers' mini progress bar is showing (the selection bar
    // then floats above it).
    property bool miniBarShown: false
    // The path of the item last tapped or toggled: one end of a Shift range.
    property string anchorPath: ""
    readonly property bool fa: L10n.isFa

    focus: true
    Component.onCompleted: forceActiveFocus()

    // "Command or Control": Control here; Qt reports the Command key of a Mac
    // keyboard as the Control modifier too.
    function commandHeld(modifiers) { return (modifiers & Qt.ControlModifier) !== 0 }

    function openPreview(item) { Dialogs.showPreview(item, LibraryProvider.visiblePaths()) }
    function openDelete() { Dialogs.showDelete(LibraryProvider.selectedItemMaps()) }

    function tileTapped(item, modifiers) {
        root.forceActiveFocus()
        if ((modifiers & Qt.ShiftModifier) && anchorPath.length > 0) {
            LibraryProvider.selectionMode = true
            LibraryProvider.selectRangePaths(anchorPath, item.path)
        } else if (commandHeld(modifiers) || LibraryProvider.selectionMode) {
            tileToggled(item)
        } else {
            anchorPath = item.path
            openPreview(item)
        }
    }
    function tileToggled(item) {
        LibraryProvider.selectionMode = true
        LibraryProvider.togglePath(item.path)
        anchorPath = item.path
    }

    Keys.onPressed: function (event) {
        if (toolbar.searchFocused)
            return
        if (event.key === Qt.Key_Escape) {
            LibraryProvider.clearSelection()
            event.accepted = true
        } else if (event.key === Qt.Key_A && commandHeld(event.modifiers)) {
            LibraryProvider.selectAllVisible()
            event.accepted = true
        } else if ((event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace)
                   && LibraryProvider.selectionCount > 0) {
            openDelete()
            event.accepted = true
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        GalleryToolbar {
            id: toolbar
            Layout.fillWidth: true
            backToAlbums: root.backToAlbums
            onDeleteRequested: root.openDelete()
        }

        BackupBanner {
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.bottomMargin: 8
            visible: !DeviceProvider.hasPhotoDb
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            GalleryEmptyView {
                anchors.fill: parent
                visible: LibraryProvider.visibleCount === 0
            }

            GalleryGrid {
                id: grid
                anchors.fill: parent
                visible: LibraryProvider.visibleCount > 0
                onTileTapped: function (item, modifiers) { root.tileTapped(item, modifiers) }
                onTileDoubleTapped: function (item) { root.anchorPath = item.path; root.openPreview(item) }
                onTileToggled: function (item) { root.forceActiveFocus(); root.tileToggled(item) }
            }

            SelectionBar {
                id: selectionBar
                backdrop: grid
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: root.miniBarShown ? 96 : 20
                Behavior on anchors.bottomMargin { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                width: Math.min(implicitWidth, (root.Window.window ? root.Window.window.width : root.width) - 300)
                visible: LibraryProvider.selectionCount > 0 && LibraryProvider.visibleCount > 0
                onDeleteRequested: root.openDelete()
            }
        }
    }
}
