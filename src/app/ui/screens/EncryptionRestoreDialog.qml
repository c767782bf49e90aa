import QtQuick
import QtQuick.Layouts
import Corvane

// Asks for the backup password (twice: switching encryption on sets it) and
// switches the phone's backup encryption on again. The password goes to the
// session for that one call; the fields are emptied whichever way the dialog
// closes.
AppDialog {
    id: root
    objectName: "encryptionRestoreDialog"
    width: 480
    title: L10n.tr("connect.encryption_restore")
    property bool running: false
    property string error: ""
    // An item of the screen that opened the dialog, for the toast.
    property Item toastContext: null

    readonly property bool ready: password.length > 0 && password.text === repeat.text

    function submit() {
        if (running || !ready)
            return
        running = true
        error = ""
        const secret = password.text
        password.clear()
        repeat.clear()
        DeviceProvider.restoreBackupEncryption(secret).then(function (result) {
            root.running = false
            if (result.length === 0) {
                root.close()
                Toasts.showToast(root.toastContext ? root.toastContext : root.parent,
                                 L10n.tr("connect.encryption_restored"))
            } else {
                root.error = result === "wrong_password" ? L10n.tr("backup.wrong_password") : result
            }
        })
    }
    onOpened: { error = ""; password.forceActiveFocus() }
    onClosed: { password.clear(); repeat.clear(); error = "" }

    ColumnLayout {
        width: parent ? parent.width : 432
        spacing: 14
        AppText {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: L10n.tr("connect.encryption_restore_hint")
            color: AppTheme.tokens.textMuted
        }
        AppTextField {
            id: password
            objectName: "encryptionPassword"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            placeholderText: L10n.tr("backup.password")
            Accessible.name: L10n.tr("backup.password")
            enabled: !root.running
            onAccepted: repeat.forceActiveFocus()
        }
        AppTextField {
            id: repeat
            objectName: "encryptionPasswordRepeat"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            placeholderText: L10n.tr("connect.encryption_password_repeat")
            Accessible.name: L10n.tr("connect.encryption_password_repeat")
            enabled: !root.running
            onAccepted: root.submit()
        }
        MessageBox {
            objectName: "encryptionRestoreError"
            Layout.fillWidth: true
            visible: root.error.length > 0
            tint: AppTheme.tokens.danger
            icon: "error"
            text: root.error
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "encryptionRestoreCancel"
                kind: "text"
                text: L10n.tr("common.cancel")
                enabled: !root.running
                onClicked: root.close()
            }
            AppButton {
                objectName: "encryptionRestoreSubmit"
                kind: "filled"
                text: L10n.tr("connect.encryption_restore")
                enabled: !root.running && root.ready
                onClicked: root.submit()
            }
        }
    }
}
