import QtQuick
import Corvane

// One command-line tool as the tool locator last found it: a check or a
// crossed circle, the tool's name, where it was found, and a pill that says
// from where (bundled, the custom folder, the system) or that it is missing.
SettingsRow {
    id: root
    // {name, path, source} from DeviceProvider.toolList; source is
    // "bundled", "custom", "system" or "missing".
    property var tool: ({})
    readonly property bool found: (tool.path || "").length > 0
    readonly property string source: found ? (tool.source || "system") : "missing"

    objectName: "toolRow_" + (tool.name || "")
    icon: found ? "check_circle" : "cancel"
    iconColor: found ? AppTheme.tokens.success : AppTheme.tokens.danger
    title: tool.name || ""
    subtitle: tool.path || ""
    subtitleElided: true
    Accessible.role: Accessible.StaticText
    Accessible.name: title + ": " + pill.label

    StatusPill {
        id: pill
        objectName: "toolPill"
        label: {
            switch (root.source) {
            case "bundled": return L10n.tr("settings.bundled")
            case "custom": return L10n.tr("settings.custom_bin_dir")
            case "system": return L10n.tr("settings.system")
            default: return L10n.tr("settings.missing")
            }
        }
        color: root.found ? AppTheme.tokens.success : AppTheme.tokens.danger
    }
}
