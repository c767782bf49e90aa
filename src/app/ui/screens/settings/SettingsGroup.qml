import QtQuick
import QtQuick.Layouts
import Corvane

// A group of the settings screen: a card with a bold title, an optional hint
// under it and an optional button at the end of the title line, a divider,
// then its rows (each draws the thin divider above itself).
AppCard {
    id: root
    property string title
    property string hint
    default property alias rows: rowHolder.data
    property alias trailing: trailingHolder.data
    padding: 0
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    ColumnLayout {
        width: parent.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            Layout.topMargin: 16
            Layout.bottomMargin: 14
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                AppText {
                    objectName: "groupTitle"
                    Layout.fillWidth: true
                    text: root.title
                    textStyle: "titleSmall"
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                AppText {
                    objectName: "groupHint"
                    Layout.fillWidth: true
                    visible: root.hint.length > 0
                    text: root.hint
                    textStyle: "bodySmall"
                    color: AppTheme.tokens.textMuted
                    wrapMode: Text.Wrap
                }
            }
            Row {
                id: trailingHolder
                Layout.alignment: Qt.AlignVCenter
                spacing: 4
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppTheme.colors.divider
        }
        ColumnLayout {
            id: rowHolder
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            spacing: 0
        }
    }
}
