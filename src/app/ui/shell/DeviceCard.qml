import QtQuick
import QtQuick.Layouts
import Corvane

// The sidebar's device card: a phone tile (brand gradient once the phone's
// properties are known), the phone's name and a status line with a dot in
// the stage's colour.
AppCard {
    id: root
    readonly property string stage: DeviceProvider.stageName
    readonly property color statusColor: stageStyle.colorFor(stage)
    readonly property bool known: DeviceProvider.hasInfo
    readonly property string subtitle: {
        if (known && stage === "ready") {
            let text = DeviceProvider.modelName
            if (DeviceProvider.batteryLevel >= 0)
                text += " · " + Fmt.digits(DeviceProvider.batteryLevel + "%", L10n.isFa)
            return text
        }
        return stageStyle.textFor(stage)
    }
    padding: 12

    StageStyle { id: stageStyle }
    radius: 14
    color: AppTheme.tokens.card

    RowLayout {
        anchors.fill: parent
        spacing: 12

        Item {
            Layout.preferredWidth: 38
            Layout.preferredHeight: 38
            GradientBox {
                anchors.fill: parent
                radius: 11
                visible: root.known
            }
            Rectangle {
                anchors.fill: parent
                radius: 11
                visible: !root.known
                color: AppTheme.colors.surface
                border.width: 1
                border.color: AppTheme.tokens.border
            }
            AppIcon {
                anchors.centerIn: parent
                width: 20
                height: 20
                name: "smartphone"
                color: root.known ? "#FFFFFF" : AppTheme.tokens.textMuted
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            AppText {
                objectName: "deviceCardTitle"
                Layout.fillWidth: true
                text: root.known ? DeviceProvider.deviceName : L10n.tr("nav.device")
                textStyle: "titleSmall"
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Rectangle {
                    objectName: "deviceCardDot"
                    Layout.preferredWidth: 7
                    Layout.preferredHeight: 7
                    radius: 3.5
                    color: root.statusColor
                }
                AppText {
                    objectName: "deviceCardSubtitle"
                    Layout.fillWidth: true
                    text: root.subtitle
                    textStyle: "bodySmall"
                    color: AppTheme.tokens.textMuted
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
    }
}
