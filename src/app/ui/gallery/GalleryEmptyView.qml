import QtQuick
import Corvane

// What the gallery shows when nothing is visible: an empty camera roll; the
// Favourites or Hidden section without a photo library (with the invitation
// to load it); or no match for the filters.
Item {
    id: root
    readonly property string kind: LibraryProvider.totalCount === 0 ? "empty"
        : (LibraryProvider.scopeName === "hidden" || LibraryProvider.scopeName === "favorites") && !DeviceProvider.hasPhotoDb
          ? "needsBackup" : "noMatch"

    EmptyState {
        objectName: "emptyLibrary"
        visible: root.kind === "empty"
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 48)
        icon: "photo_library"
        title: L10n.tr("gallery.empty")
        message: L10n.tr("gallery.empty_hint")
    }

    EmptyState {
        objectName: "emptyNeedsBackup"
        visible: root.kind === "needsBackup"
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 48)
        icon: "visibility_off"
        title: L10n.tr("gallery.needs_backup_title")
        message: L10n.tr("gallery.needs_backup")
        GradientButton {
            icon: "download"
            label: L10n.tr("gallery.needs_backup_action")
            action: function () { Dialogs.showBackup() }
        }
    }

    EmptyState {
        objectName: "emptyNoMatch"
        visible: root.kind === "noMatch"
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 48)
        icon: "filter_alt"
        title: L10n.tr("gallery.empty_filter")
        message: LibraryProvider.hasActiveFilters ? L10n.tr("gallery.empty_filter_hint") : ""
        AppButton {
            objectName: "clearAllFilters"
            visible: LibraryProvider.hasActiveFilters
            kind: "outlined"
            text: L10n.tr("gallery.clear_all_filters")
            Accessible.name: text
            onClicked: LibraryProvider.clearFilters()
        }
    }
}
