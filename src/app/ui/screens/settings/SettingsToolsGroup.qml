import QtQuick
import Corvane

// The custom tools folder and where each command-line tool was found, with a
// button that makes the session look for the tools again. When afcclient is
// missing but ifuse is there, the hint says the phone is read through ifuse.
SettingsGroup {
    id: root
    property Item settingsScreen
    objectName: "toolsGroup"
    title: L10n.tr("settings.tools")
    hint: L10n.tr("settings.tools_hint")
          + (settingsScreen && settingsScreen.afcMissing && settingsScreen.ifuseFound
             ? " " + L10n.tr("settings.tools_ifuse_hint") : "")
    trailing: ToolIconButton {
        objectName: "refreshToolsButton"
        iconName: "refresh"
        tooltip: L10n.tr("common.refresh")
        action: function () { DeviceProvider.refreshTools() }
    }

    SettingsPathRow {
        objectName: "customBinDirRow"
        icon: "terminal"
        title: L10n.tr("settings.custom_bin_dir")
        path: SettingsProvider.customBinDir
        onBrowseRequested: root.settingsScreen.browse(title, path, function (p) { SettingsProvider.setCustomBinDir(p) })
        onClearRequested: SettingsProvider.setCustomBinDir("")
    }
    Repeater {
        // Fixed rows that follow the session's records as they change.
        model: root.settingsScreen ? root.settingsScreen.toolNames.length : 0
        delegate: ToolStatusRow {
            required property int index
            tool: root.settingsScreen.tools[index]
        }
    }
}
