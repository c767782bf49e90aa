import QtQuick
import Corvane

// One property of the phone: a small label over its value.
Rectangle {
    id: root
    property string label
    property string value
    implicitWidth: Math.max(labelText.implicitWidth, valueText.implicitWidth) + 28
    implicitHeight: 58
    radius: 14
    color: AppTheme.alpha(AppTheme.colors.surface, 0.8)
    border.width: 1
    border.color: AppTheme.tokens.border

    Column {
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 14
        spacing: 3
        // Both lines start at the layout's start (the right in Persian).
        AppText {
            id: labelText
            anchors.left: parent.left
            text: root.label
            textStyle: "caption"
            color: AppTheme.tokens.textMuted
        }
        AppText {
            id: valueText
            anchors.left: parent.left
            objectName: "tileValue"
            text: root.value
            textStyle: "titleSmall"
        }
    }
}
