import QtQuick
import Corvane

// The gallery's filters, wrapping onto further lines when needed: the type,
// favourites only (with a loaded photo database), not yet imported, show
// hidden (with a loaded photo database), the date range and the sort order.
Flow {
    id: root
    spacing: 8
    readonly property bool fa: L10n.isFa
    readonly property bool dated: LibraryProvider.from !== undefined && LibraryProvider.from !== null
                                  || LibraryProvider.to !== undefined && LibraryProvider.to !== null
    readonly property var _typeIcons: ({all: "grid_view", photos: "image", videos: "videocam", live: "motion_photos_on"})
    readonly property var _sortModes: ["newest", "oldest", "name", "size"]
    // The widest piece that cannot wrap: the type filter.
    readonly property real minimumRowWidth: typeFilter.implicitWidth

    function dateSide(d) { return d === undefined || d === null ? "…" : Fmt.date(d, fa) }
    function openDateRange() {
        Dialogs.showDateRange(LibraryProvider.from, LibraryProvider.to, function (range) {
            LibraryProvider.setDateRangeValues(range.from, range.to)
        })
    }

    Segmented {
        id: typeFilter
        objectName: "typeFilter"
        items: ["all", "photos", "videos", "live"]
        selected: LibraryProvider.typeFilterName
        labelOf: function (t) { return L10n.tr("gallery." + t) }
        iconOf: function (t) { return root._typeIcons[t] }
        onItemSelected: function (t) { LibraryProvider.setTypeFilterByName(t) }
    }

    AppChip {
        objectName: "favoritesChip"
        visible: DeviceProvider.hasPhotoDb && LibraryProvider.scopeName !== "favorites"
        height: 40
        checkable: false
        checked: LibraryProvider.onlyFavorites
        iconName: "favorite"
        text: L10n.tr("gallery.only_favorites")
        Accessible.name: text
        Accessible.checkable: true
        Accessible.checked: checked
        onClicked: LibraryProvider.setOnlyFavorites(!LibraryProvider.onlyFavorites)
    }

    AppChip {
        objectName: "onlyNewChip"
        height: 40
        checkable: false
        checked: LibraryProvider.onlyNew
        iconName: "new_releases"
        text: L10n.tr("gallery.only_new")
        Accessible.name: text
        Accessible.checkable: true
        Accessible.checked: checked
        onClicked: LibraryProvider.setOnlyNew(!LibraryProvider.onlyNew)
    }

    AppChip {
        objectName: "hiddenChip"
        visible: DeviceProvider.hasPhotoDb && LibraryProvider.scopeName !== "hidden"
        height: 40
        checkable: false
        checked: LibraryProvider.showHidden
        iconName: checked ? "visibility" : "visibility_off"
        text: L10n.tr("gallery.include_hidden")
        Accessible.name: text
        Accessible.checkable: true
        Accessible.checked: checked
        onClicked: LibraryProvider.setShowHidden(!LibraryProvider.showHidden)
    }

    Row {
        spacing: 2
        AppChip {
            objectName: "dateChip"
            height: 40
            checkable: false
            checked: root.dated
            iconName: "calendar_month"
            text: root.dated ? root.dateSide(LibraryProvider.from) + " – " + root.dateSide(LibraryProvider.to)
                             : L10n.tr("gallery.date_filter")
            Accessible.name: root.dated ? L10n.tr("gallery.date_filter") + ": " + text : text
            onClicked: root.openDateRange()
        }
        ToolIconButton {
            objectName: "dateChipClear"
            visible: root.dated
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            tooltip: L10n.tr("gallery.clear_filter")
            action: function () { LibraryProvider.clearDateRange() }
        }
    }

    AppChip {
        id: sortChip
        objectName: "sortChip"
        height: 40
        checkable: false
        iconName: "sort"
        text: L10n.tr("gallery.sort_" + LibraryProvider.sortName)
        Accessible.name: L10n.tr("gallery.sort") + ": " + text
        onClicked: sortMenu.popup(sortChip, 0, sortChip.height + 4)
        HoverHandler { id: sortHover }
        AppToolTip {
            visible: sortHover.hovered && !sortMenu.visible
            text: L10n.tr("gallery.sort")
            delay: 500
        }

        AppMenu {
            id: sortMenu
            objectName: "sortMenu"
            Repeater {
                model: root._sortModes
                AppMenuItem {
                    required property string modelData
                    objectName: "sort_" + modelData
                    text: L10n.tr("gallery.sort_" + modelData)
                    iconName: LibraryProvider.sortName === modelData ? "check" : ""
                    Accessible.name: text
                    onTriggered: LibraryProvider.setSortByName(modelData)
                }
            }
        }
    }
}
