import QtQuick
import QtQuick.Layouts
import Corvane

// The albums of the loaded photo library as cards in three groups (the
// built-in albums, the user's, the smart ones); a card opens its album in
// the gallery. Without a library it invites the user to load one.
Item {
    id: root
    objectName: "albumsScreen"

    // Called with an album id when a card is tapped.
    property var openAlbum: null

    PhotoDbInfo { id: info }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        anchors.bottomMargin: 0
        spacing: 0

        SectionHeader {
            Layout.fillWidth: true
            title: L10n.tr("albums.title")
            subtitle: info.loaded ? L10n.tr("albums.loaded_at", {time: Fmt.date(info.parsedAt, L10n.isFa, true)})
                                  : L10n.tr("albums.subtitle")
            AppButton {
                objectName: "albumsLoadButton"
                kind: "outlined"
                iconName: "sync"
                text: info.loaded ? L10n.tr("albums.reload") : L10n.tr("albums.load")
                Accessible.name: text
                onClicked: Dialogs.showBackup()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 20
            implicitHeight: 1
            color: AppTheme.colors.divider
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            EmptyState {
                objectName: "albumsEmpty"
                visible: !info.loaded
                anchors.centerIn: parent
                width: Math.min(420, parent.width - 48)
                icon: "bookmark"
                title: L10n.tr("albums.empty")
                message: L10n.tr("albums.empty_hint")
                GradientButton {
                    objectName: "albumsEmptyLoad"
                    icon: "download"
                    label: L10n.tr("albums.load")
                    action: function () { Dialogs.showBackup() }
                }
            }

            Flickable {
                id: scroller
                objectName: "albumsList"
                visible: info.loaded
                anchors.fill: parent
                contentHeight: sections.implicitHeight + 40
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                Column {
                    id: sections
                    width: scroller.width
                    topPadding: 24
                    spacing: 28
                    AlbumSection {
                        objectName: "albumsBuiltin"
                        width: parent.width
                        group: "builtin"
                        openAlbum: root.openAlbum
                    }
                    AlbumSection {
                        objectName: "albumsUser"
                        width: parent.width
                        group: "user"
                        heading: L10n.tr("albums.user_albums")
                        openAlbum: root.openAlbum
                    }
                    AlbumSection {
                        objectName: "albumsSmart"
                        width: parent.width
                        group: "smart"
                        heading: L10n.tr("albums.smart_albums")
                        openAlbum: root.openAlbum
                    }
                }
            }
        }
    }
}
