import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The shell's sidebar, 248 wide with a divider on its inner edge: wordmark,
// device card, the section entries (library entries only while the library
// is open) and a footer with settings, about and the two quick toggles.
Rectangle {
    id: root
    property string section
    property var go: function (target) {}
    readonly property bool ready: DeviceProvider.libraryAvailable
    readonly property bool hasDb: DeviceProvider.hasPhotoDb

    implicitWidth: 248
    color: AppTheme.tokens.sidebar

    Rectangle {
        objectName: "sidebarDivider"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: AppTheme.tokens.border
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 15
        anchors.topMargin: 20
        anchors.bottomMargin: 14
        spacing: 0

        AppWordmark {
            objectName: "wordmark"
            Layout.leftMargin: 6
            subtitle: L10n.tr("app.version", {version: Fmt.digits(CorvaneApp.version, L10n.isFa)})
        }

        DeviceCard {
            objectName: "deviceCard"
            Layout.fillWidth: true
            Layout.topMargin: 20
        }

        // In a short window the entries scroll; a bar that stays shown says
        // that some are out of sight (Transfers, last of them, would vanish).
        Flickable {
            id: nav
            objectName: "sidebarEntries"
            readonly property bool overflows: contentHeight > height + 1
            readonly property int barRoom: overflows ? 10 : 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 12
            contentHeight: entries.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {
                objectName: "sidebarScrollBar"
                policy: nav.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                Accessible.ignored: !nav.overflows
            }

            // Keeps the selected entry in sight when the section or the
            // window's height changes.
            function revealSelected() {
                if (!overflows)
                    return
                // A list property: no for-of in this Qt.
                for (let i = 0; i < entries.children.length; ++i) {
                    const item = entries.children[i]
                    if (!item.visible || !item.selected)
                        continue
                    if (item.y < contentY)
                        contentY = item.y
                    else if (item.y + item.height > contentY + height)
                        contentY = Math.min(item.y + item.height - height, contentHeight - height)
                }
            }
            Connections {
                target: root
                function onSectionChanged() { Qt.callLater(nav.revealSelected) }
            }
            onHeightChanged: Qt.callLater(nav.revealSelected)

            ColumnLayout {
                id: entries
                x: L10n.isFa ? nav.barRoom : 0
                width: nav.width - nav.barRoom
                spacing: 2

                NavItem {
                    objectName: "nav_device"
                    Layout.fillWidth: true
                    icon: "smartphone"
                    label: L10n.tr("nav.device")
                    selected: root.section === "device"
                    action: function () { root.go("device") }
                }
                NavLabel { Layout.fillWidth: true; label: L10n.tr("nav.library") }
                NavItem {
                    objectName: "nav_photos"
                    Layout.fillWidth: true
                    icon: "photo_library"
                    label: L10n.tr("nav.photos")
                    enabled: root.ready
                    selected: root.section === "photos"
                    count: root.ready ? LibraryProvider.totalCount : -1
                    action: function () { root.go("photos") }
                }
                NavItem {
                    objectName: "nav_videos"
                    Layout.fillWidth: true
                    icon: "videocam"
                    label: L10n.tr("nav.videos")
                    enabled: root.ready
                    selected: root.section === "videos"
                    count: root.ready ? LibraryProvider.videoCount : -1
                    action: function () { root.go("videos") }
                }
                NavItem {
                    objectName: "nav_favorites"
                    Layout.fillWidth: true
                    icon: "favorite"
                    label: L10n.tr("nav.favorites")
                    enabled: root.ready
                    selected: root.section === "favorites"
                    count: root.ready && root.hasDb ? LibraryProvider.favoriteCount : -1
                    action: function () { root.go("favorites") }
                }
                NavItem {
                    objectName: "nav_hidden"
                    Layout.fillWidth: true
                    icon: "visibility_off"
                    label: L10n.tr("nav.hidden")
                    enabled: root.ready
                    selected: root.section === "hidden"
                    count: root.ready && root.hasDb ? LibraryProvider.hiddenCount : -1
                    attention: root.ready && !root.hasDb
                    action: function () { root.go("hidden") }
                }
                NavItem {
                    objectName: "nav_albums"
                    Layout.fillWidth: true
                    icon: "photo_album"
                    label: L10n.tr("nav.albums")
                    enabled: root.ready
                    selected: root.section === "albums"
                    count: root.ready && root.hasDb ? LibraryProvider.albumsWithItemsCount : -1
                    action: function () { root.go("albums") }
                }
                NavLabel { Layout.fillWidth: true; label: L10n.tr("nav.activity") }
                NavItem {
                    objectName: "nav_transfers"
                    Layout.fillWidth: true
                    icon: "swap_vert"
                    label: L10n.tr("nav.transfers")
                    selected: root.section === "transfers"
                    count: TransferService.activeCount >= 1 ? TransferService.activeCount : -1
                    badgeColor: AppTheme.amber
                    action: function () { root.go("transfers") }
                }
            }
        }

        // Parts the scrolled entries from the footer, so that the last one in
        // sight does not read as a heading of Settings.
        Rectangle {
            objectName: "sidebarEntriesEdge"
            visible: nav.overflows
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            implicitHeight: 1
            color: AppTheme.tokens.border
        }

        NavItem {
            objectName: "nav_settings"
            Layout.fillWidth: true
            icon: "settings"
            label: L10n.tr("nav.settings")
            selected: root.section === "settings"
            action: function () { root.go("settings") }
        }
        NavItem {
            objectName: "nav_about"
            Layout.fillWidth: true
            icon: "info"
            label: L10n.tr("nav.about")
            selected: root.section === "about"
            action: function () { root.go("about") }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 12
            spacing: 8
            QuickToggle {
                objectName: "themeToggle"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                icon: AppTheme.isDark ? "light_mode" : "dark_mode"
                label: AppTheme.isDark ? L10n.tr("settings.theme_light") : L10n.tr("settings.theme_dark")
                action: function () {
                    SettingsProvider.setThemeMode(AppTheme.isDark ? SettingsProvider.Light : SettingsProvider.Dark)
                }
            }
            QuickToggle {
                objectName: "languageToggle"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                icon: "translate"
                label: L10n.isFa ? "EN" : "فا"
                action: function () { Localization.setLanguage(L10n.isFa ? "en" : "fa") }
            }
        }
    }
}
