import QtQuick
import Corvane

// A pill that opens a menu of the attached phones' identifiers.
Item {
    id: root
    objectName: "devicePicker"
    implicitWidth: row.implicitWidth + 24
    implicitHeight: 26

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: area.containsMouse ? AppTheme.colors.hover : AppTheme.alpha(AppTheme.colors.surface, 0.9)
        border.width: 1
        border.color: AppTheme.tokens.border
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            name: "smartphone"
            color: AppTheme.colors.onSurface
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.tr("connect.select_device")
            textStyle: "label"
        }
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            name: "expand_more"
            color: AppTheme.tokens.textMuted
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: menu.popup(root, 0, root.height + 4)
    }
    AppToolTip {
        text: L10n.tr("connect.select_device")
        visible: area.containsMouse && !menu.visible
        delay: 500
    }
    AppMenu {
        id: menu
        objectName: "devicePickerMenu"
        Repeater {
            model: DeviceProvider.udids
            AppMenuItem {
                required property string modelData
                objectName: "deviceEntry_" + modelData
                text: modelData
                font.family: AppTheme.monoFamily
                font.pixelSize: 12
                checkable: true
                checked: modelData === DeviceProvider.selectedUdid
                onTriggered: DeviceProvider.selectDevice(modelData)
            }
        }
    }
}
