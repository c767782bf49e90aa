import QtQuick
import QtQuick.Layouts
import Corvane

// The transfer dialog's head: a download badge, the title and the summary.
RowLayout {
    id: root
    property string title
    property string summary
    spacing: 14

    GradientBox {
        Layout.preferredWidth: 48
        Layout.preferredHeight: 48
        Layout.alignment: Qt.AlignTop
        radius: 14
        from: AppTheme.colors.primary
        to: AppTheme.brandSky
        AppIcon {
            anchors.centerIn: parent
            width: 24
            height: 24
            name: "download"
            color: "#FFFFFF"
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        AppText {
            objectName: "transferTitle"
            Layout.fillWidth: true
            text: root.title
            textStyle: "title"
            font.weight: Font.Bold
            wrapMode: Text.WordWrap
        }
        AppText {
            objectName: "transferSummary"
            Layout.fillWidth: true
            visible: text.length > 0
            text: root.summary
            color: AppTheme.tokens.textMuted
            wrapMode: Text.WordWrap
        }
    }
}
