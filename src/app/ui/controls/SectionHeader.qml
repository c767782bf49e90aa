import QtQuick
import QtQuick.Layouts
import Corvane

// A screen or card heading: bold title, optional muted subtitle under it and
// an optional trailing action at the end of the row.
RowLayout {
    id: root
    property string title
    property string subtitle
    default property alias trailing: trailingHolder.data
    spacing: 16

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        AppText {
            Layout.fillWidth: true
            objectName: "sectionHeaderTitle"
            text: root.title
            textStyle: "headline"
            elide: Text.ElideRight
        }
        AppText {
            Layout.fillWidth: true
            visible: root.subtitle.length > 0
            text: root.subtitle
            textStyle: "body"
            color: AppTheme.tokens.textMuted
            wrapMode: Text.WordWrap
        }
    }
    Row {
        id: trailingHolder
        Layout.alignment: Qt.AlignVCenter
        spacing: 8
    }
}
