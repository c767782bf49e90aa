import QtQuick
import Corvane

// The screen of one section. Sections whose screens are not built yet show
// a placeholder with the section's title.
Item {
    id: root
    property string section
    property Item appShell: null
    objectName: "page_" + section

    readonly property var _icons: ({device: "phone", photos: "photos", videos: "videos", favorites: "heart",
                                    hidden: "eyeOff", albums: "albums", transfers: "transfers",
                                    settings: "settings", about: "info"})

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

    StageStyle { id: stageStyle }

    ConnectScreen {
        anchors.fill: parent
        visible: root.section === "device"
        openPhotos: function () { if (root.appShell) root.appShell._go("photos") }
    }

    SectionPlaceholder {
        visible: root.section !== "device"
        anchors.fill: parent
        section: root.section
        title: root.titleFor(root.section)
        icon: root._icons[root.section] || "sparkle"
        message: root.section === "device" ? stageStyle.textFor(DeviceProvider.stageName) : ""
    }
}
