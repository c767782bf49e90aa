import QtQuick
import QtQuick.Layouts
import Corvane

// The logo at 40 beside the product name in the brand gradient, with a
// muted subtitle under the name.
Row {
    id: root
    property string subtitle
    property real size: 40
    spacing: 12

    AppLogo {
        size: root.size
        anchors.verticalCenter: parent.verticalCenter
    }
    ColumnLayout {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        GradientText {
            Layout.alignment: Qt.AlignLeft
            text: "Corvane"
            font.family: "Inter"
            font.pixelSize: 21
            font.weight: Font.ExtraBold
            font.letterSpacing: -0.3
        }
        AppText {
            objectName: "wordmarkSubtitle"
            Layout.alignment: Qt.AlignLeft
            text: root.subtitle
            textStyle: "caption"
            color: AppTheme.tokens.textMuted
            visible: text.length > 0
        }
    }
}
