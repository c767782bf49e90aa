import QtQuick
import QtQuick.Layouts
import Corvane

// The gallery's toolbar. First row: the back button (album scope), the
// title with the counts, and the search field kept in step with the
// library's query. Second row: the filters, then the actions, which move to
// a line of their own, aligned to the end, below 620 pixels.
ColumnLayout {
    id: root
    property var backToAlbums: null
    readonly property bool searchFocused: search.activeFocus
    readonly property bool narrow: width < 620
    readonly property bool fa: L10n.isFa
    signal deleteRequested()

    spacing: 12

    // Clearing the filters elsewhere empties the field; spaces typed at its
    // ends do not count as a difference.
    function syncSearch() {
        if (search.text.trim() !== LibraryProvider.query) {
            search.text = LibraryProvider.query
            search.cursorPosition = search.length
        }
    }
    Component.onCompleted: syncSearch()
    Connections {
        target: LibraryProvider
        function onChanged() { root.syncSearch() }
    }

    function titleText() {
        switch (LibraryProvider.scopeName) {
        case "videos": return L10n.tr("nav.videos")
        case "favorites": return L10n.tr("nav.favorites")
        case "hidden": return L10n.tr("nav.hidden")
        case "album": return LibraryProvider.currentAlbumTitle.length > 0 ? LibraryProvider.currentAlbumTitle
                                                                          : L10n.tr("gallery.album")
        default: return L10n.tr("gallery.title")
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 22
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        spacing: 12

        ToolIconButton {
            objectName: "backToAlbums"
            visible: LibraryProvider.scopeName === "album"
            iconName: "arrow_back"
            tooltip: L10n.tr("nav.albums")
            action: root.backToAlbums
            transform: Scale { origin.x: 18; xScale: root.fa ? -1 : 1 }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            AppText {
                objectName: "galleryTitle"
                Layout.fillWidth: true
                text: root.titleText()
                textFormat: Text.PlainText
                textStyle: "headline"
                elide: Text.ElideRight
            }
            Row {
                spacing: 0
                AppText {
                    objectName: "galleryShowing"
                    text: L10n.tr("gallery.showing", {shown: Fmt.number(LibraryProvider.visibleCount, root.fa),
                                                      total: Fmt.number(LibraryProvider.totalCount, root.fa)})
                    textStyle: "bodySmall"
                    color: AppTheme.tokens.textMuted
                }
                // Items in view not yet imported (the "not yet imported"
                // filter left out).
                AppText {
                    visible: newCount.visible
                    text: " · "
                    textStyle: "bodySmall"
                    color: AppTheme.tokens.textMuted
                }
                AppText {
                    id: newCount
                    objectName: "galleryNewCount"
                    visible: LibraryProvider.totalCount > 0
                    text: L10n.tr("gallery.new_count", {count: Fmt.number(LibraryProvider.newCount, root.fa)})
                    textStyle: "bodySmall"
                    color: LibraryProvider.newCount > 0 ? AppTheme.colors.primary : AppTheme.tokens.textMuted
                }
            }
            Row {
                objectName: "missingFiles"
                visible: DeviceProvider.missingFiles > 0
                spacing: 6
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 15; height: 15
                    name: "cloud_off"
                    color: AppTheme.tokens.textMuted
                }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.tr("gallery.missing_files", {count: Fmt.number(DeviceProvider.missingFiles, root.fa)})
                    textStyle: "bodySmall"
                    color: AppTheme.tokens.textMuted
                    HoverHandler { id: missingHover }
                    AppToolTip {
                        visible: missingHover.hovered
                        text: L10n.tr("gallery.missing_files_hint")
                        delay: 500
                    }
                }
            }
        }

        AppTextField {
            id: search
            objectName: "gallerySearch"
            Layout.preferredWidth: 240
            placeholderText: L10n.tr("gallery.search_hint")
            Accessible.name: L10n.tr("gallery.search_hint")
            leftPadding: root.fa ? (text.length > 0 ? 36 : 14) : 38
            rightPadding: root.fa ? 38 : (text.length > 0 ? 36 : 14)
            onTextEdited: LibraryProvider.setQuery(text)
            Keys.onEscapePressed: function (event) { event.accepted = false }

            AppIcon {
                x: root.fa ? parent.width - width - 12 : 12
                anchors.verticalCenter: parent.verticalCenter
                width: 18; height: 18
                name: "search"
                color: AppTheme.tokens.textMuted
            }
            ToolIconButton {
                objectName: "searchClear"
                visible: search.text.length > 0
                x: root.fa ? 2 : parent.width - width - 2
                anchors.verticalCenter: parent.verticalCenter
                width: 32; height: 32
                iconName: "close"
                tooltip: L10n.tr("gallery.clear_filter")
                action: function () {
                    search.text = ""
                    LibraryProvider.setQuery("")
                }
            }
        }
    }

    GridLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        Layout.bottomMargin: 12
        id: rows
        // The actions take a line of their own when the type filter would
        // not fit beside them.
        columns: root.narrow || rows.width < filters.minimumRowWidth + actions.implicitWidth + columnSpacing ? 1 : 2
        columnSpacing: 12
        rowSpacing: 10

        GalleryFilters {
            id: filters
            Layout.fillWidth: true
        }

        GalleryActions {
            id: actions
            Layout.alignment: Qt.AlignRight | Qt.AlignTop
            onDeleteRequested: root.deleteRequested()
        }
    }
}
