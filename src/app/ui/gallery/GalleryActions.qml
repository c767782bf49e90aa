import QtQuick
import QtQuick.Templates as T
import Corvane

// The gallery's actions: tile size, rescan, select all, select the items
// not yet imported, selection mode, keyboard shortcuts and delete.
Row {
    id: root
    spacing: 4
    signal deleteRequested()
    readonly property int selected: LibraryProvider.selectionCount

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 16; height: 16
            name: "photo_size_select_small"
            color: AppTheme.tokens.textMuted
        }
        T.Slider {
            id: slider
            objectName: "tileSizeSlider"
            anchors.verticalCenter: parent.verticalCenter
            width: 110
            height: 28
            from: 100
            to: 320
            value: SettingsProvider.gridSize
            Accessible.name: L10n.tr("gallery.tile_size")
            onMoved: SettingsProvider.setGridSize(Math.round(value))
            background: Rectangle {
                x: slider.leftPadding
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: slider.availableWidth
                height: 4
                radius: 2
                color: AppTheme.tokens.border
                Rectangle {
                    x: slider.mirrored ? parent.width - width : 0
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: AppTheme.colors.primary
                }
            }
            handle: Rectangle {
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: 16
                height: 16
                radius: 8
                color: "white"
                border.width: 2
                border.color: AppTheme.colors.primary
            }
        }
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 20; height: 20
            name: "photo_size_select_large"
            color: AppTheme.tokens.textMuted
        }
    }

    Item { width: 6; height: 1 }

    ToolIconButton {
        objectName: "rescanButton"
        iconName: "refresh"
        tooltip: L10n.tr("gallery.rescan")
        action: DeviceProvider.busy ? null : function () { DeviceProvider.refreshLibrary() }
    }
    ToolIconButton {
        objectName: "selectAllButton"
        iconName: "select_all"
        tooltip: L10n.tr("common.select_all")
        action: LibraryProvider.visibleCount > 0 ? function () { LibraryProvider.selectAllVisible() } : null
    }
    ToolIconButton {
        objectName: "selectNewButton"
        iconName: "library_add_check"
        tooltip: L10n.tr("gallery.select_new")
        action: LibraryProvider.newCount > 0 ? function () { LibraryProvider.selectNewVisible() } : null
    }
    ToolIconButton {
        objectName: "selectModeButton"
        iconName: "check_box"
        tooltip: L10n.tr("gallery.select_mode")
        active: LibraryProvider.selectionMode
        action: function () { LibraryProvider.setSelectionMode(!LibraryProvider.selectionMode) }
    }
    ToolIconButton {
        objectName: "shortcutsButton"
        iconName: "keyboard"
        tooltip: L10n.tr("shortcuts.title")
        action: function () { Dialogs.showShortcuts() }
    }
    ToolIconButton {
        objectName: "deleteButton"
        iconName: "delete"
        iconColor: root.selected > 0 ? AppTheme.tokens.danger : "transparent"
        tooltip: root.selected > 0 ? L10n.tr("delete.title", {count: Fmt.number(root.selected, L10n.isFa)})
                                   : L10n.tr("delete.select_first")
        action: root.selected > 0 ? function () { root.deleteRequested() } : null
    }
}
