import QtQuick
import QtQuick.Layouts
import Corvane

// The state of each command-line tool, the file access in use and, when
// something is missing, the install command.
AppCard {
    id: root
    objectName: "toolsCard"
    signal diagnosticsRequested()
    padding: 22
    radius: 20
    readonly property var order: ["idevice_id", "ideviceinfo", "idevicepair", "idevicebackup2", "afcclient", "ifuse"]

    function toolInfo(name) {
        const list = DeviceProvider.toolList
        for (let i = 0; i < list.length; ++i)
            if (list[i].name === name)
                return list[i]
        return {name: name, path: "", source: "missing"}
    }
    function found(name) { return toolInfo(name).path.length > 0 }

    ColumnLayout {
        width: parent.width
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            AppText {
                Layout.fillWidth: true
                text: L10n.tr("connect.tool_status")
                textStyle: "title"
            }
            ToolIconButton {
                objectName: "diagnosticsButton"
                iconName: "terminal"
                tooltip: L10n.tr("connect.diagnostics")
                action: function () { root.diagnosticsRequested() }
            }
            ToolIconButton {
                objectName: "toolsRefreshButton"
                iconName: "refresh"
                tooltip: L10n.tr("common.refresh")
                action: function () { DeviceProvider.refreshTools() }
            }
        }
        Repeater {
            model: root.order
            RowLayout {
                id: toolRow
                required property string modelData
                readonly property var tool: { DeviceProvider.toolList; return root.toolInfo(modelData) }
                readonly property bool ok: tool.path.length > 0
                readonly property bool optional: modelData === "afcclient" || modelData === "ifuse"
                readonly property color tint: ok ? AppTheme.tokens.success
                                                 : optional ? AppTheme.tokens.textMuted : AppTheme.tokens.danger
                objectName: "toolRow_" + modelData
                Layout.fillWidth: true
                spacing: 10
                AppIcon {
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                    name: toolRow.ok ? "check" : "cancel"
                    color: toolRow.tint
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    // next to its icon in either direction
                    horizontalAlignment: Text.AlignLeft
                    text: toolRow.modelData
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    color: AppTheme.colors.onSurface
                }
                AppText {
                    objectName: "toolSource"
                    text: !toolRow.ok ? L10n.tr("settings.missing")
                        : toolRow.tool.source === "bundled" ? L10n.tr("settings.bundled")
                        : toolRow.tool.source === "custom" ? L10n.tr("settings.custom_bin_dir")
                        : L10n.tr("settings.system")
                    color: toolRow.tint
                    textStyle: "bodySmall"
                    HoverHandler { id: sourceHover }
                    AppToolTip {
                        text: toolRow.tool.path
                        visible: sourceHover.hovered && toolRow.ok
                        delay: 500
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            AppIcon {
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                name: "folder"
                color: AppTheme.tokens.textMuted
            }
            AppText {
                objectName: "fileAccessLine"
                Layout.fillWidth: true
                elide: Text.ElideRight
                textStyle: "bodySmall"
                text: { DeviceProvider.toolList
                        return L10n.tr("connect.afc_backend") + ": "
                            + (root.found("afcclient") ? L10n.tr("connect.afc_afcclient")
                               : root.found("ifuse") ? L10n.tr("connect.afc_ifuse") : L10n.tr("connect.afc_none")) }
            }
        }
        ColumnLayout {
            objectName: "installHint"
            Layout.fillWidth: true
            visible: !DeviceProvider.toolsReady || !DeviceProvider.hasFileBackend
            spacing: 8
            AppText {
                Layout.fillWidth: true
                text: L10n.tr("connect.tools_install_macos")
                textStyle: "bodySmall"
                color: AppTheme.tokens.textMuted
                wrapMode: Text.Wrap
            }
            CommandBox {
                Layout.fillWidth: true
                command: "sudo apt install libimobiledevice-utils ifuse usbmuxd"
            }
        }
    }
}
