import QtQuick
import QtQuick.Layouts
import Corvane

// A centred placeholder: a soft brand-gradient circle with an icon, a title,
// an optional message and an optional action button (any item, given as the
// `action` child).
Item {
    id: root
    property string icon: "auto_awesome"
    property string title
    property string message
    default property alias action: actionHolder.data

    implicitWidth: 420
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(420, root.width)
        spacing: 0

        GradientBox {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 84
            Layout.preferredHeight: 84
            radius: 42
            from: AppTheme.alpha(AppTheme.brandIndigo, 0.18)
            to: AppTheme.alpha(AppTheme.brandSky, 0.12)
            AppIcon {
                anchors.centerIn: parent
                width: 34
                height: 34
                name: root.icon
                color: AppTheme.colors.primary
            }
        }
        AppText {
            objectName: "emptyStateTitle"
            Layout.fillWidth: true
            Layout.topMargin: 20
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            textStyle: "title"
            wrapMode: Text.WordWrap
        }
        AppText {
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: root.message.length > 0
            horizontalAlignment: Text.AlignHCenter
            text: root.message
            color: AppTheme.tokens.textMuted
            wrapMode: Text.WordWrap
        }
        Item {
            id: actionHolder
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: children.length > 0 ? 22 : 0
            implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
            implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
        }
    }
}
