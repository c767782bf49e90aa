import QtQuick
import QtQuick.Layouts
import Corvane

// The floating bar over the grid while items are selected: the count, the
// total size, delete, deselect all, and the transfer button.
GlassPanel {
    id: root
    objectName: "selectionBar"
    signal deleteRequested()
    readonly property bool fa: L10n.isFa
    readonly property int count: LibraryProvider.selectionCount

    padding: 10

    RowLayout {
        id: bar
        anchors.fill: parent
        spacing: 10

        Rectangle {
            Layout.preferredHeight: 28
            Layout.preferredWidth: Math.max(28, badgeText.implicitWidth + 14)
            radius: 14
            color: AppTheme.colors.primary
            Text {
                textFormat: Text.PlainText
                id: badgeText
                anchors.centerIn: parent
                text: Fmt.number(root.count, root.fa)
                color: "white"
                font.family: AppTheme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Bold
            }
        }
        AppText {
            objectName: "selectionSummary"
            Layout.fillWidth: true
            Layout.minimumWidth: 60
            text: L10n.tr("common.selected", {count: Fmt.number(root.count, root.fa)}) + " · "
                  + L10n.tr("gallery.total_size", {size: Fmt.bytes(LibraryProvider.selectedBytes, root.fa)})
            textStyle: "label"
            elide: Text.ElideRight
        }
        ToolIconButton {
            objectName: "selectionDelete"
            iconName: "delete"
            iconColor: AppTheme.tokens.danger
            tooltip: L10n.tr("delete.confirm")
            action: function () { root.deleteRequested() }
        }
        AppButton {
            objectName: "deselectAll"
            kind: "text"
            text: L10n.tr("common.deselect_all")
            Accessible.name: text
            onClicked: LibraryProvider.clearSelection()
        }
        GradientButton {
            objectName: "transferSelected"
            compact: true
            icon: "download"
            label: L10n.tr("gallery.transfer_selected", {count: Fmt.number(root.count, root.fa)})
            action: function () { Dialogs.showTransfer(LibraryProvider.selectedItemMaps()) }
        }
    }
}
