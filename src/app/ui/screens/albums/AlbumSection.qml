import QtQuick
import QtQuick.Layouts
import Corvane

// One group of albums: an optional heading over a grid of cards at most 230
// wide, 14 apart, width to height 0.86. Shown only when the group has albums.
Column {
    id: root
    property alias group: albums.group
    property string heading
    property var openAlbum: null

    readonly property int columns: Math.max(1, Math.ceil((width + 14) / (230 + 14)))
    readonly property real cardWidth: Math.min(230, (width - (columns - 1) * 14) / columns)

    visible: albums.count > 0
    spacing: 12

    AlbumListModel { id: albums }

    AppText {
        objectName: "albumsHeading"
        visible: root.heading.length > 0
        text: root.heading
        textStyle: "titleSmall"
    }
    Flow {
        width: root.width
        spacing: 14
        Repeater {
            model: albums
            AlbumCard {
                required property var model
                albumId: model.albumId
                kind: model.kind
                title: model.title
                assetCount: model.assetCount
                cover: model.cover
                width: root.cardWidth
                height: root.cardWidth / 0.86
                onActivated: function (id) { if (root.openAlbum) root.openAlbum(id) }
            }
        }
    }
}
