import QtQuick
import Corvane

// The default destination, the transfer dialog's starting options and the
// folder for device backups.
SettingsGroup {
    id: root
    property Item settingsScreen
    objectName: "transferGroup"
    title: L10n.tr("settings.transfer")

    SettingsPathRow {
        objectName: "destinationRow"
        icon: "folder"
        title: L10n.tr("settings.default_destination")
        path: SettingsProvider.destinationDir
        onBrowseRequested: root.settingsScreen.browse(title, path, function (p) { SettingsProvider.setDestinationDir(p) })
        onClearRequested: SettingsProvider.setDestinationDir("")
    }
    SettingsSwitchRow {
        objectName: "skipImportedRow"
        icon: "done_all"
        title: L10n.tr("transfer.skip_imported")
        checked: SettingsProvider.skipImported
        onToggled: SettingsProvider.setSkipImported(!checked)
    }
    SettingsSwitchRow {
        objectName: "keepStructureRow"
        icon: "account_tree"
        title: L10n.tr("transfer.keep_structure")
        checked: SettingsProvider.keepStructure
        onToggled: SettingsProvider.setKeepStructure(!checked)
    }
    SettingsSwitchRow {
        objectName: "convertHeicRow"
        icon: "transform"
        title: L10n.tr("transfer.convert_heic")
        checked: SettingsProvider.convertHeic
        onToggled: SettingsProvider.setConvertHeic(!checked)
    }
    SettingsSwitchRow {
        objectName: "overwriteRow"
        icon: "content_copy"
        title: L10n.tr("transfer.overwrite")
        subtitle: L10n.tr(checked ? "transfer.overwrite_on_hint" : "transfer.overwrite_off_hint")
        checked: SettingsProvider.overwriteExisting
        onToggled: SettingsProvider.setOverwriteExisting(!checked)
    }
    SettingsSwitchRow {
        objectName: "deleteAfterRow"
        icon: "cleaning_services"
        title: L10n.tr("transfer.delete_after")
        subtitle: L10n.tr("transfer.delete_after_hint")
        checked: SettingsProvider.deleteAfterTransfer
        onToggled: SettingsProvider.setDeleteAfterTransfer(!checked)
    }
    SettingsPathRow {
        objectName: "backupDirRow"
        icon: "backup"
        title: L10n.tr("settings.backup_dir")
        path: SettingsProvider.backupDir
        onBrowseRequested: root.settingsScreen.browse(title, path, function (p) { SettingsProvider.setBackupDir(p) })
        onClearRequested: SettingsProvider.setBackupDir("")
    }
}
