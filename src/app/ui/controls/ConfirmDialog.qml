import QtQuick
import QtQuick.Layouts
import Corvane

// Asks one yes-or-no question: the text, then "common.cancel" and the
// emphasised button that answers yes. `done(yes)` is called exactly once,
// after the dialog started closing; Escape and a click outside answer no.
AppDialog {
    id: root
    objectName: "confirmDialog"
    property string text
    property string confirmText
    property var done: null
    property bool _answered: false

    width: Math.min(440, (parent ? parent.width : 480) - 40)
    focus: true

    function answer(yes) {
        if (_answered)
            return
        _answered = true
        close()
        if (done)
            done(yes)
    }
    onClosed: answer(false)

    contentItem: ColumnLayout {
        spacing: 22
        Accessible.role: Accessible.Dialog
        Accessible.name: root.title

        AppText {
            objectName: "confirmText"
            Layout.fillWidth: true
            text: root.text
            wrapMode: Text.Wrap
            color: AppTheme.tokens.textMuted
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "confirmCancel"
                kind: "text"
                text: L10n.tr("common.cancel")
                Accessible.name: text
                onClicked: root.answer(false)
            }
            AppButton {
                objectName: "confirmAccept"
                kind: "filled"
                text: root.confirmText
                Accessible.name: text
                onClicked: root.answer(true)
            }
        }
    }
}
