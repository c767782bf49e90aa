import QtQuick
import QtQuick.Layouts
import Corvane

// The one action that fits the stage (two when the library is open).
Flow {
    id: root
    property string stage
    property var openPhotos: null
    spacing: 12

    readonly property bool refreshTools: stage === "toolsMissing"
    readonly property bool refreshDevices: ["checkingTools", "searching", "noDevice", "deviceFound", "error"].indexOf(stage) >= 0
    readonly property bool trust: stage === "trustRequired" || stage === "locked"

    GradientButton {
        objectName: "actionRefresh"
        visible: root.refreshTools || root.refreshDevices
        label: L10n.tr("common.refresh")
        icon: "refresh"
        action: root.refreshTools ? function () { DeviceProvider.refreshTools() }
                                  : function () { DeviceProvider.refreshDevices() }
    }
    GradientButton {
        objectName: "actionContinue"
        visible: root.trust
        label: L10n.tr("common.continue")
        icon: "arrow_forward"
        mirrorIcon: AppTheme.isRtl
        action: function () { DeviceProvider.pair() }
    }
    GradientButton {
        objectName: "actionBusy"
        visible: root.stage === "pairing" || root.stage === "loadingLibrary"
        label: root.stage === "pairing" ? L10n.tr("connect.pairing") : L10n.tr("connect.loading_library")
        loading: true
    }
    Item {
        visible: root.stage === "paired"
        implicitWidth: openButton.implicitWidth
        implicitHeight: openButton.implicitHeight
        GradientButton {
            id: openButton
            objectName: "actionOpenLibrary"
            label: L10n.tr("connect.open_library")
            icon: "photo_library"
            action: DeviceProvider.hasFileBackend ? function () { DeviceProvider.openLibrary() } : null
            readonly property string tooltip: DeviceProvider.hasFileBackend ? "" : L10n.tr("connect.afc_none")
        }
        HoverHandler { id: openHover }
        AppToolTip {
            text: openButton.tooltip
            visible: openHover.hovered && openButton.tooltip.length > 0
            delay: 500
        }
    }
    AppText {
        objectName: "afcNoneHint"
        visible: root.stage === "paired" && !DeviceProvider.hasFileBackend
        height: openButton.implicitHeight
        verticalAlignment: Text.AlignVCenter
        text: L10n.tr("connect.afc_none")
        color: AppTheme.tokens.warning
        textStyle: "bodySmall"
    }
    GradientButton {
        objectName: "actionGoToLibrary"
        visible: root.stage === "ready"
        label: L10n.tr("connect.open_library")
        icon: "photo_library"
        action: function () { if (root.openPhotos) root.openPhotos() }
    }
    AppButton {
        objectName: "actionDisconnect"
        visible: root.stage === "ready"
        kind: "outlined"
        text: L10n.tr("connect.disconnect")
        iconName: "usb_off"
        onClicked: DeviceProvider.disconnect()
    }
}
