import QtQuick
import QtQuick.Layouts
import Corvane

// The invitation to load the phone's photo library, shown above the grid
// while none is loaded.
AppCard {
    id: root
    objectName: "backupBanner"
    padding: 12

    RowLayout {
        id: row
        width: parent.width
        spacing: 12
        AppIcon {
            Layout.alignment: Qt.AlignVCenter
            width: 20; height: 20
            name: "visibility_off"
            color: AppTheme.colors.primary
        }
        AppText {
            Layout.fillWidth: true
            text: L10n.tr("gallery.needs_backup")
            textStyle: "bodySmall"
            wrapMode: Text.Wrap
        }
        AppButton {
            objectName: "backupBannerAction"
            kind: "outlined"
            iconName: "download"
            text: L10n.tr("gallery.needs_backup_action")
            Accessible.name: text
            onClicked: Dialogs.showBackup()
        }
    }
}
