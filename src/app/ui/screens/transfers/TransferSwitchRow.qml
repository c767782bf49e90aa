import QtQuick
import QtQuick.Layouts
import Corvane

// A row of the transfer dialog: title, optional hint under it, and a switch
// at the end. The whole row flips it.
Item {
    id: root
    property string title
    property string hint
    property bool checked: false
    property bool danger: false
    signal toggled()

    implicitHeight: row.implicitHeight + 16
    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onToggleAction: if (enabled) root.toggled()
    Accessible.onPressAction: if (enabled) root.toggled()

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.toggled()
    }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            AppText {
                Layout.fillWidth: true
                text: root.title
                textStyle: "bodyLarge"
                color: root.danger ? AppTheme.tokens.danger : AppTheme.colors.onSurface
                font.weight: root.danger ? Font.DemiBold : Font.Normal
                wrapMode: Text.WordWrap
            }
            AppText {
                objectName: "switchHint"
                Layout.fillWidth: true
                visible: root.hint.length > 0
                text: root.hint
                textStyle: "bodySmall"
                color: AppTheme.tokens.textMuted
                wrapMode: Text.WordWrap
            }
        }
        AppSwitch {
            objectName: "switch"
            checked: root.checked
            // The row owns the value: a click asks it to flip.
            onClicked: { checked = Qt.binding(function () { return root.checked }); root.toggled() }
            Accessible.ignored: true
        }
    }
}
