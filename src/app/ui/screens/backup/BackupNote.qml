import QtQuick
import QtQuick.Layouts
import Corvane

// A highlighted box: an icon and a wrapped text, and below them whatever the
// user of the box adds (a switch).
Rectangle {
    id: root
    property string icon
    property color tint: AppTheme.colors.primary
    property alias text: label.text
    default property alias extra: column.data

    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: AppTheme.alpha(tint, 0.08)
    border.width: 1
    border.color: AppTheme.alpha(tint, 0.25)
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            AppIcon {
                Layout.alignment: Qt.AlignTop
                width: 18
                height: 18
                name: root.icon
                color: root.tint
            }
            AppText {
                id: label
                objectName: "noteText"
                Layout.fillWidth: true
                textStyle: "bodySmall"
                wrapMode: Text.WordWrap
            }
        }
    }
}
