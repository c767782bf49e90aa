import QtQuick
import Corvane

// The screen of one section: only that section's screen is built. Sections
// whose screens are not built yet show a placeholder with the section's title.
Item {
    id: root
    property string section
    property Item appShell: null
    objectName: "page_" + section

    readonly property var _icons: ({device: "smartphone", photos: "photo_library", videos: "videocam",
                                    favorites: "favorite", hidden: "visibility_off", albums: "photo_album",
                                    transfers: "swap_vert", settings: "settings", about: "info"})

    function titleFor(s) {
        switch (s) {
        case "device": return L10n.tr("nav.device")
        case "photos": return L10n.tr("nav.photos")
        case "videos": return L10n.tr("nav.videos")
        case "favorites": return L10n.tr("nav.favorites")
        case "hidden": return L10n.tr("nav.hidden")
        case "albums": return L10n.tr("nav.albums")
        case "transfers": return L10n.tr("nav.transfers")
        case "settings": return L10n.tr("nav.settings")
        default: return L10n.tr("nav.about")
        }
    }

    Loader {
        id: screen
        objectName: "sectionScreen"
        anchors.fill: parent
        sourceComponent: root.section === "device" ? connectScreen
                       : root._gallerySections.indexOf(root.section) >= 0 ? galleryScreen
                       : root.section === "transfers" ? transfersScreen
                       : root.section === "albums" ? albumsScreen
                       : root.section === "settings" ? settingsScreen
                       : root.section === "about" ? aboutScreen : placeholder
    }
    readonly property var _gallerySections: ["photos", "videos", "favorites", "hidden"]

    Component {
        id: galleryScreen
        GalleryScreen {
            backToAlbums: function () { if (root.appShell) root.appShell._go("albums") }
            miniBarShown: root.appShell ? root.appShell.miniBarShown : false
        }
    }

    Component {
        id: albumsScreen
        AlbumsScreen {
            openAlbum: function (albumId) { if (root.appShell) root.appShell._openAlbum(albumId) }
        }
    }

    Component {
        id: transfersScreen
        TransfersScreen {}
    }

    Component {
        id: settingsScreen
        SettingsScreen {}
    }

    Component {
        id: aboutScreen
        AboutScreen {}
    }

    Component {
        id: connectScreen
        ConnectScreen {
            openPhotos: function () { if (root.appShell) root.appShell._go("photos") }
        }
    }

    Component {
        id: placeholder
        SectionPlaceholder {
            section: root.section
            title: root.titleFor(root.section)
            icon: root._icons[root.section] || "auto_awesome"
        }
    }
}
