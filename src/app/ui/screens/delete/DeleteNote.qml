import QtQuick
import QtQuick.Layouts
import Corvane

// A tinted box with an icon and a wrapped text.
Rectangle {
    id: root
    property string icon
    property color tint: AppTheme.colors.primary
    property alias text: label.text

    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: AppTheme.alpha(tint, 0.1)
    border.width: 1
    border.color: AppTheme.alpha(tint, 0.3)
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10
        AppIcon {
            Layout.alignment: Qt.AlignTop
            width: 20
            height: 20
            name: root.icon
            color: root.tint
        }
        AppText {
            id: label
            Layout.fillWidth: true
            textStyle: "bodySmall"
            wrapMode: Text.WordWrap
        }
    }
}
