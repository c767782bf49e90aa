import QtQuick
import QtQuick.Layouts
import Corvane

// The password step: the phone encrypts its backups, so the backup password
// is asked for, to switch encryption off for this one backup. The text
// lives only in the field; it is handed to the load on submit and cleared.
ColumnLayout {
    id: root
    property var backupDialog
    // Stand-in values while no dialog is attached (the file loaded on its own).
    readonly property var d: backupDialog ? backupDialog
                                          : ({logExpanded: false, rootKnown: false, backupRoot: "", backupExists: false, backupTime: null,
                                              useExisting: false, deleteAfter: false, submitting: false, restoreEncryption: false})
    spacing: 14

    // Whether the footer's start button may submit.
    readonly property bool canSubmit: field.length > 0

    function clear() { field.clear() }

    function submit() {
        const secret = field.text
        field.clear()
        root.d.submitPassword(secret)
    }

    onVisibleChanged: if (visible) field.forceActiveFocus()

    BackupHeader {
        Layout.fillWidth: true
        icon: "lock"
        tint: AppTheme.tokens.warning
        title: L10n.tr("backup.encrypted_title")
    }
    AppText {
        Layout.fillWidth: true
        text: L10n.tr("backup.encrypted_hint")
        wrapMode: Text.WordWrap
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        AppIcon {
            width: 20
            height: 20
            name: "key"
            color: AppTheme.tokens.textMuted
        }
        AppTextField {
            id: field
            objectName: "backupPasswordField"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            passwordCharacter: "•"
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhHiddenText
            placeholderText: L10n.tr("backup.password")
            Accessible.name: L10n.tr("backup.password")
            enabled: !root.d.submitting
            onAccepted: root.submit()
        }
    }
    AppSwitch {
        objectName: "backupKeepEncryption"
        Layout.fillWidth: true
        text: L10n.tr("backup.keep_encryption")
        checked: root.d.restoreEncryption
        Accessible.name: text
        onToggled: root.d.restoreEncryption = checked
    }
}
