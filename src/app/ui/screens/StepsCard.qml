import QtQuick
import QtQuick.Layouts
import Corvane

// How it works: four numbered steps.
AppCard {
    id: root
    objectName: "stepsCard"
    padding: 22
    radius: 20
    readonly property var steps: [["usb", "connect.step_1"], ["shield", "connect.step_2"],
                                  ["filter_alt", "connect.step_3"], ["download_done", "connect.step_4"]]
    ColumnLayout {
        width: parent.width
        spacing: 14
        AppText {
            text: L10n.tr("connect.steps_title")
            textStyle: "title"
        }
        Repeater {
            model: root.steps
            RowLayout {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 12
                GradientBox {
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                    radius: 8
                    from: "#5B5BF6"
                    to: "#0EA5E9"
                    AppText {
                        anchors.centerIn: parent
                        text: Fmt.digits(String(index + 1), L10n.isFa)
                        color: "#FFFFFF"
                        textStyle: "label"
                    }
                }
                AppIcon {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 5
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                    name: modelData[0]
                    color: AppTheme.tokens.textMuted
                }
                AppText {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 3
                    text: L10n.tr(modelData[1])
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
