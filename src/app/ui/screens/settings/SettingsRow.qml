import QtQuick
import QtQuick.Layouts
import Corvane

// One row of a settings group: an icon in the primary colour, the title, an
// optional muted subtitle, and the row's control at the trailing end. Every
// row but a group's first has a thin divider above it, 20 in from both sides.
Item {
    id: root
    property string icon
    property color iconColor: AppTheme.colors.primary
    property string title
    property string subtitle
    // Paths: one line, shortened in the middle; other subtitles wrap.
    property bool subtitleElided: false
    default property alias trailing: trailingHolder.data
    readonly property bool first: !parent || parent.children[0] === root

    Layout.fillWidth: true
    implicitHeight: Math.max(64, content.implicitHeight + 24)

    Rectangle {
        visible: !root.first
        x: 20
        width: parent.width - 40
        height: 1
        color: AppTheme.colors.divider
    }

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14

        AppIcon {
            objectName: "rowIcon"
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Layout.alignment: Qt.AlignVCenter
            name: root.icon
            color: root.iconColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            AppText {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: root.title
                // Set, not implied: a Latin tool name or path in a Persian
                // row starts next to the icon, not at the far side.
                horizontalAlignment: Text.AlignLeft
                textStyle: "bodyLarge"
                elide: Text.ElideRight
            }
            AppText {
                objectName: "rowSubtitle"
                Layout.fillWidth: true
                visible: root.subtitle.length > 0
                text: root.subtitle
                horizontalAlignment: Text.AlignLeft
                textStyle: "bodySmall"
                color: AppTheme.tokens.textMuted
                wrapMode: root.subtitleElided ? Text.NoWrap : Text.Wrap
                elide: root.subtitleElided ? Text.ElideMiddle : Text.ElideNone
            }
        }
        Row {
            id: trailingHolder
            Layout.alignment: Qt.AlignVCenter
            spacing: 8
        }
    }
}
