import QtQuick
import Corvane

// A settings row whose control is a switch. The row owns the value: a click
// asks for the flip through `toggled()`, and the switch follows `checked`
// once the store has it.
SettingsRow {
    id: root
    property bool checked: false
    signal toggled()

    AppSwitch {
        objectName: "rowSwitch"
        checked: root.checked
        onClicked: { checked = Qt.binding(function () { return root.checked }); root.toggled() }
        Accessible.name: root.title
    }
}
