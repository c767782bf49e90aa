import QtQuick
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
    Column {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        GradientText {
            text: "Corvane"
            font.family: "Inter"
            font.pixelSize: 21
            font.weight: Font.ExtraBold
            font.letterSpacing: -0.3
        }
        AppText {
            objectName: "wordmarkSubtitle"
            text: root.subtitle
            textStyle: "caption"
            color: AppTheme.tokens.textMuted
            visible: text.length > 0
        }
    }
}
