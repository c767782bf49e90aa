import QtQuick
import QtQuick.Controls
import Corvane

// The grid: a list of rows (a month header, or a row of tiles) built from
// the library's visible list; only rows near the view exist, and they are
// reused as the list scrolls.
ListView {
    id: root
    objectName: "galleryGrid"
    signal tileTapped(var item, int modifiers)
    signal tileDoubleTapped(var item)
    signal tileToggled(var item)

    clip: true
    reuseItems: true
    cacheBuffer: 400
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    model: GalleryGridModel {
        id: rows
        objectName: "galleryRows"
        library: LibraryProvider
        width: root.width
        tileSize: SettingsProvider.gridSize
        persian: L10n.isFa
    }
    readonly property real cell: rows.cellSize
    readonly property int columns: rows.columns

    footer: Item { width: 1; height: 150 }

    delegate: Item {
        id: row
        required property string kind
        required property string title
        required property string titleKey
        required property int count
        required property int firstIndex
        required property var items
        required property var selected
        required property var imported
        readonly property bool header: kind === "header"

        width: root.width
        height: header ? 56 : root.cell + 8

        Row {
            visible: row.header
            anchors.left: parent.left
            anchors.leftMargin: 28
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            spacing: 10
            // A screen reader reads the month and its count as one heading.
            Accessible.role: Accessible.StaticText
            Accessible.name: sectionTitle.text + " " + sectionCount.text
            Accessible.ignored: !visible
            AppText {
                id: sectionTitle
                objectName: "sectionTitle"
                text: row.titleKey.length > 0 ? L10n.tr(row.titleKey) : row.title
                textFormat: Text.PlainText
                textStyle: "titleSmall"
                font.weight: Font.Bold
            }
            AppText {
                id: sectionCount
                anchors.baseline: parent.children[0].baseline
                text: L10n.tr("common.items", {count: Fmt.number(row.count, L10n.isFa)})
                textStyle: "bodySmall"
                color: AppTheme.tokens.textMuted
            }
        }

        Row {
            visible: !row.header
            anchors.left: parent.left
            anchors.leftMargin: 28
            anchors.right: parent.right
            anchors.rightMargin: 28
            spacing: 8
            Repeater {
                model: row.header ? 0 : root.columns
                MediaTile {
                    required property int index
                    width: root.cell
                    height: root.cell
                    visible: index < row.items.length
                    item: visible ? row.items[index] : null
                    visibleIndex: row.firstIndex + index
                    selected: visible && row.selected[index] === true
                    imported: visible && row.imported[index] === true
                    selectionMode: LibraryProvider.selectionMode
                    onTapped: function (modifiers) { root.tileTapped(item, modifiers) }
                    onDoubleTapped: root.tileDoubleTapped(item)
                    onToggled: root.tileToggled(item)
                }
            }
        }
    }
}
