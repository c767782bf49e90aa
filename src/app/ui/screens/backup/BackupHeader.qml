import QtQuick
import QtQuick.Layouts
import Corvane

// A view's header: an icon in a tinted square and the title.
RowLayout {
    id: root
    property string icon
    property color tint: AppTheme.colors.primary
    property alias title: label.text
    spacing: 14
    Rectangle {
        width: 44
        height: 44
        radius: 12
        color: AppTheme.alpha(root.tint, 0.12)
        AppIcon {
            anchors.centerIn: parent
            width: 24
            height: 24
            name: root.icon
            color: root.tint
        }
    }
    AppText {
        id: label
        objectName: "backupHeaderTitle"
        Layout.fillWidth: true
        textStyle: "title"
        font.weight: Font.Bold
        wrapMode: Text.WordWrap
    }
}
