import QtQuick
import QtQuick.Layouts
import Corvane

// usbmuxd missing or stopped: what it means and how to fix it.
AppCard {
    id: root
    objectName: "driverCard"
    readonly property bool missing: DeviceProvider.appleDriver === "missing"
    padding: 22
    radius: 20
    borderColor: AppTheme.alpha(AppTheme.tokens.warning, 0.4)
    ColumnLayout {
        width: parent.width
        spacing: 10
        RowLayout {
            spacing: 10
            AppIcon {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                name: "warning"
                color: AppTheme.tokens.warning
            }
            AppText {
                text: L10n.tr(root.missing ? "connect.apple_driver_missing" : "connect.apple_driver_stopped")
                textStyle: "title"
            }
        }
        AppText {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: AppTheme.tokens.textMuted
            text: L10n.tr(root.missing ? "connect.apple_driver_hint" : "connect.apple_driver_stopped_hint")
        }
        Flow {
            Layout.fillWidth: true
            spacing: 10
            AppButton {
                visible: root.missing
                kind: "outlined"
                text: L10n.tr("connect.apple_driver_install")
                onClicked: Qt.openUrlExternally("https://packages.debian.org/bookworm/usbmuxd")
            }
            AppButton {
                kind: "outlined"
                text: L10n.tr("connect.apple_driver_apple_page")
                onClicked: Qt.openUrlExternally("https://support.apple.com/en-us/102346")
            }
            AppButton {
                kind: "text"
                text: L10n.tr("common.retry")
                onClicked: DeviceProvider.refreshTools()
            }
        }
    }
}
