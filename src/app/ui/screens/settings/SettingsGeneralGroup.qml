import QtQuick
import Corvane

// Language, theme, hidden items by default and hardware video decoding.
SettingsGroup {
    id: root
    property Item settingsScreen
    objectName: "generalGroup"
    title: L10n.tr("settings.general")

    SettingsRow {
        objectName: "languageRow"
        icon: "translate"
        title: L10n.tr("settings.language")
        Segmented {
            objectName: "languageSegments"
            items: ["fa", "en"]
            selected: L10n.language
            labelOf: function (language) { return L10n.tr("settings.language_" + language) }
            onItemSelected: function (language) { root.settingsScreen.chooseLanguage(language) }
        }
    }
    SettingsRow {
        objectName: "themeRow"
        icon: "palette"
        title: L10n.tr("settings.theme")
        Segmented {
            objectName: "themeSegments"
            items: ["system", "light", "dark"]
            selected: SettingsProvider.themeModeName
            labelOf: function (mode) { return L10n.tr("settings.theme_" + mode) }
            iconOf: function (mode) {
                return mode === "light" ? "light_mode" : mode === "dark" ? "dark_mode" : "brightness_auto"
            }
            onItemSelected: function (mode) {
                SettingsProvider.setThemeMode(mode === "light" ? SettingsProvider.Light
                                              : mode === "dark" ? SettingsProvider.Dark : SettingsProvider.System)
            }
        }
    }
    SettingsSwitchRow {
        objectName: "showHiddenRow"
        icon: "visibility_off"
        title: L10n.tr("settings.show_hidden_default")
        checked: SettingsProvider.showHiddenDefault
        onToggled: SettingsProvider.setShowHiddenDefault(!checked)
    }
    SettingsSwitchRow {
        objectName: "videoHwRow"
        icon: "memory"
        title: L10n.tr("settings.video_hw")
        subtitle: L10n.tr("settings.video_hw_hint")
        checked: SettingsProvider.videoHardwareAcceleration
        onToggled: SettingsProvider.setVideoHardwareAcceleration(!checked)
    }
}
