import QtQuick
import QtQuick.Layouts
import Corvane

// The hero card: status line, title, subtitle, property tiles, scan
// progress, error and warning boxes and the stage's actions, beside (or
// below) the phone picture.
AppCard {
    id: root
    objectName: "connectHero"
    property var openPhotos: null
    readonly property string stage: DeviceProvider.stageName
    // The user asks to switch the phone's backup encryption on again.
    signal restoreEncryptionRequested()
    readonly property bool wide: width > 720
    padding: 28
    radius: 24
    color: AppTheme.alpha(AppTheme.tokens.card, AppTheme.isDark ? 0.82 : 0.9)

    function titleFor(s) {
        switch (s) {
        case "toolsMissing": return L10n.tr("connect.tools_missing")
        case "checkingTools":
        case "searching": return L10n.tr("connect.searching")
        case "noDevice": return L10n.tr("connect.title")
        case "deviceFound": return L10n.tr("connect.device_found")
        case "trustRequired": return L10n.tr("connect.trust_required")
        case "locked": return L10n.tr("connect.password_protected")
        case "pairing": return L10n.tr("connect.pairing")
        case "paired":
        case "ready":
            if (!DeviceProvider.hasInfo)
                return L10n.tr("connect.paired")
            return DeviceProvider.deviceName.length > 0 ? DeviceProvider.deviceName : "iPhone"
        case "loadingLibrary": return L10n.tr("connect.loading_library")
        default: return L10n.tr("common.error")
        }
    }

    function subtitleFor(s) {
        switch (s) {
        case "toolsMissing": return L10n.tr("connect.tools_missing_hint")
        case "noDevice": return L10n.tr("connect.no_device_hint")
        case "trustRequired": return L10n.tr("connect.trust_hint")
        case "locked": return L10n.tr("connect.password_hint")
        case "paired":
        case "ready": return L10n.tr("connect.connected_via")
        case "error": return L10n.tr("connect.error_generic")
        default: return L10n.tr("connect.subtitle")
        }
    }

    GridLayout {
        width: parent.width
        columns: root.wide ? 2 : 1
        columnSpacing: 28
        rowSpacing: 20

        PhoneVisual {
            Layout.alignment: Qt.AlignHCenter
            visible: !root.wide
            stage: root.stage
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 14

            Flow {
                Layout.fillWidth: true
                spacing: 10
                StatusPill {
                    objectName: "statusPill"
                    label: root.stage === "ready" || root.stage === "paired" ? L10n.tr("connect.paired")
                         : root.stage === "toolsMissing" || root.stage === "error" ? L10n.tr("common.error")
                         : root.stage === "trustRequired" || root.stage === "locked" ? L10n.tr("connect.trust_required")
                         : root.stage === "noDevice" ? L10n.tr("connect.no_device")
                         : L10n.tr("connect.searching")
                    color: root.stage === "ready" || root.stage === "paired" ? AppTheme.tokens.success
                         : root.stage === "toolsMissing" || root.stage === "error" ? AppTheme.tokens.danger
                         : root.stage === "trustRequired" || root.stage === "locked" ? AppTheme.tokens.warning
                         : root.stage === "noDevice" ? AppTheme.tokens.textMuted
                         : "#0EA5E9"
                    icon: root.stage === "ready" || root.stage === "paired" ? "check"
                        : root.stage === "toolsMissing" || root.stage === "error" ? "error"
                        : root.stage === "noDevice" ? "usb_off" : ""
                    pulse: !(root.stage === "ready" || root.stage === "paired" || root.stage === "toolsMissing"
                             || root.stage === "error" || root.stage === "noDevice")
                }
                DevicePicker {
                    visible: DeviceProvider.udids.length > 1
                }
            }

            AppText {
                objectName: "heroTitle"
                Layout.fillWidth: true
                // A Latin phone name still starts at the layout's start in Persian.
                horizontalAlignment: Text.AlignLeft
                text: root.titleFor(root.stage)
                textStyle: "display"
                wrapMode: Text.Wrap
            }
            AppText {
                objectName: "heroSubtitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: root.subtitleFor(root.stage)
                textStyle: "bodyLarge"
                color: AppTheme.tokens.textMuted
                wrapMode: Text.Wrap
            }

            Flow {
                objectName: "propertyTiles"
                Layout.fillWidth: true
                spacing: 10
                visible: DeviceProvider.hasInfo && (root.stage === "paired" || root.stage === "ready")
                PropertyTile {
                    objectName: "tileModel"
                    label: L10n.tr("connect.model")
                    value: DeviceProvider.modelName
                }
                PropertyTile {
                    objectName: "tileIos"
                    label: "iOS"
                    value: Fmt.digits(DeviceProvider.productVersion, L10n.isFa)
                }
                PropertyTile {
                    objectName: "tileBattery"
                    visible: DeviceProvider.batteryLevel >= 0
                    label: L10n.tr("connect.battery")
                    value: Fmt.digits(DeviceProvider.batteryLevel + "%", L10n.isFa)
                }
                PropertyTile {
                    objectName: "tileStorage"
                    visible: DeviceProvider.totalDiskCapacity >= 0 && DeviceProvider.totalDataAvailable >= 0
                    label: L10n.tr("connect.storage")
                    value: L10n.tr("connect.free", {free: Fmt.bytes(DeviceProvider.totalDataAvailable, L10n.isFa),
                                                    total: Fmt.bytes(DeviceProvider.totalDiskCapacity, L10n.isFa)})
                }
            }

            ColumnLayout {
                objectName: "scanProgress"
                Layout.fillWidth: true
                visible: root.stage === "loadingLibrary"
                spacing: 8
                AppProgressBar {
                    Layout.fillWidth: true
                    implicitHeight: 6
                    indeterminate: true
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    // "Scanning {folder}…" around the folder, so that only
                    // the folder is monospace and cut with an ellipsis; it
                    // is plain text (phone folder names are not markup).
                    readonly property var parts: L10n.tr("connect.scanning", {folder: "\u0001"}).split("\u0001")
                    AppText {
                        // the space before the folder as a margin: a trailing
                        // space does not count in a text's width
                        Layout.rightMargin: /\s$/.test(parent.parts[0]) ? 4 : 0
                        text: parent.parts[0].trim()
                        textStyle: "bodySmall"
                        color: AppTheme.tokens.textMuted
                    }
                    AppText {
                        objectName: "scanFolder"
                        Layout.fillWidth: true
                        Layout.maximumWidth: Math.ceil(implicitWidth) + 1
                        textFormat: Text.PlainText
                        text: DeviceProvider.scanFolder
                        font.family: AppTheme.monoFamily
                        horizontalAlignment: Text.AlignLeft
                        textStyle: "bodySmall"
                        color: AppTheme.tokens.textMuted
                        elide: Text.ElideRight
                    }
                    AppText {
                        text: parent.parts.length > 1 ? parent.parts[1] : ""
                        textStyle: "bodySmall"
                        color: AppTheme.tokens.textMuted
                    }
                    Item { Layout.fillWidth: true; Layout.minimumWidth: 12 }
                    AppText {
                        text: L10n.tr("connect.found_items", {count: Fmt.number(DeviceProvider.scanCount, L10n.isFa)})
                        textStyle: "bodySmall"
                        color: AppTheme.tokens.textMuted
                    }
                }
            }

            MessageBox {
                objectName: "errorBox"
                Layout.fillWidth: true
                visible: root.stage === "error" && DeviceProvider.error.length > 0
                tint: AppTheme.tokens.danger
                mono: true
                text: DeviceProvider.error === "afc_none" ? L10n.tr("connect.afc_none") : DeviceProvider.error
            }
            MessageBox {
                objectName: "warningBox"
                Layout.fillWidth: true
                visible: root.stage !== "error" && DeviceProvider.pollError.length > 0
                tint: AppTheme.tokens.warning
                icon: "warning"
                maxLines: 3
                text: DeviceProvider.pollError
            }

            MessageBox {
                objectName: "refusedBox"
                Layout.fillWidth: true
                visible: DeviceProvider.connectionRefused && root.stage === "deviceFound"
                tint: AppTheme.tokens.warning
                icon: "warning"
                text: L10n.tr("connect.mux_refused")
            }
            ColumnLayout {
                objectName: "encryptionOffBox"
                Layout.fillWidth: true
                visible: DeviceProvider.encryptionLeftOff && (root.stage === "paired" || root.stage === "ready")
                spacing: 10
                MessageBox {
                    Layout.fillWidth: true
                    tint: AppTheme.tokens.warning
                    icon: "warning"
                    text: L10n.tr("connect.encryption_off",
                                  {time: Fmt.date(DeviceProvider.encryptionOffSince, L10n.isFa, true)})
                }
                AppButton {
                    objectName: "actionRestoreEncryption"
                    kind: "outlined"
                    text: L10n.tr("connect.encryption_restore")
                    iconName: "lock"
                    onClicked: root.restoreEncryptionRequested()
                }
            }

            ConnectActions {
                Layout.fillWidth: true
                Layout.topMargin: 6
                stage: root.stage
                openPhotos: root.openPhotos
            }
        }

        PhoneVisual {
            Layout.alignment: Qt.AlignVCenter
            visible: root.wide
            stage: root.stage
        }
    }
}
