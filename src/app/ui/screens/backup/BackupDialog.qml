import QtQuick
import QtQuick.Layouts
import QtQuick.Dialogs
import QtQuick.Templates as T
import Corvane

// Loads the phone's photo library database: the intro (backup folder,
// existing backup, reuse and delete-after switches), the password step when
// the phone encrypts its backups, the load's progress by phase, and its
// failure or result. The load belongs to the device session; a load that
// is already running when the dialog opens is adopted. While a load is busy
// the dialog offers no way to close.
AppDialog {
    id: dialog
    objectName: "backupDialog"

    property string backupRoot: ""
    property bool rootKnown: false
    property bool backupExists: false
    property var backupTime: null
    property bool useExisting: false
    property bool deleteAfter: false
    property bool restoreEncryption: true
    property bool logExpanded: false
    property bool started: false
    property bool directReadTried: false
    property bool submitting: false
    // Listening to the session while adopting a running load.
    property bool adopting: false
    property var _life: ({alive: true})

    readonly property string phase: DeviceProvider.dbPhase
    readonly property bool busy: DeviceProvider.dbBusy
    readonly property string view: !started ? "intro"
        : phase === "needPassword" ? "password"
        : phase === "done" ? "result"
        : phase === "failed" || phase === "cancelled" ? "failure" : "progress"

    width: Math.min(600, (parent ? parent.width : 600) - 48)
    height: Math.min(implicitHeight, (parent ? parent.height : implicitHeight + 120) - 120)
    padding: 0
    topPadding: 0
    header: Item {}
    focus: true
    closePolicy: busy ? T.Popup.NoAutoClose : T.Popup.CloseOnEscape
    Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    Component.onCompleted: {
        if (DeviceProvider.dbBusy) {
            started = true
            adopting = true
        } else {
            Qt.callLater(function () { if (dialog._life.alive) DeviceProvider.resetDbState() })
        }
        refreshRoot()
    }
    onClosed: {
        _life.alive = false
        adopting = false
        passwordView.clear()
    }
    Component.onDestruction: _life.alive = false

    Connections {
        target: DeviceProvider
        enabled: dialog.adopting
        function onChanged() {
            if (DeviceProvider.dbBusy)
                return
            dialog.adopting = false
            if (dialog._life.alive && DeviceProvider.dbPhase === "idle") {
                dialog.started = false
                dialog.directReadTried = true
            }
        }
    }
    // A password load that ended or moved on clears the busy mark.
    onPhaseChanged: if (phase !== "needPassword") submitting = false

    // Resolves the backup folder and looks for a backup of the phone in it.
    function refreshRoot() {
        const life = _life
        SettingsProvider.resolveBackupDir().then(function (root) {
            if (life.alive)
                dialog._useRoot(root || "")
        })
    }

    function _useRoot(root) {
        const life = _life
        backupRoot = root
        rootKnown = true
        folder.check(root, DeviceProvider.selectedUdid).then(function (state) {
            // A later folder choice wins over an earlier answer.
            if (!life.alive || dialog.backupRoot !== root)
                return
            dialog.backupExists = state.exists === true
            dialog.backupTime = state.exists ? state.time : null
            dialog.useExisting = dialog.backupExists
        })
    }

    function browse() { chooser.open() }

    function _folderChosen(url) {
        const path = FolderOpener.localPath(url)
        if (!_life.alive || path.length === 0)
            return
        // Stored in the background; the dialog goes on with the chosen folder.
        SettingsProvider.setBackupDir(path)
        _useRoot(path)
    }

    function start() {
        if (DeviceProvider.dbBusy)
            return
        started = true
        const life = _life
        if (!useExisting && !directReadTried) {
            DeviceProvider.loadPhotoDatabaseFromDevice().then(function (over) {
                if (over)
                    return
                dialog._prepare(life)
            })
        } else {
            _prepare(life)
        }
    }

    function _prepare(life) {
        if (!life.alive)
            return
        const reuse = useExisting
        DeviceProvider.prepareDbLoad(reuse).then(function (ready) {
            if (!life.alive || !ready)
                return
            DeviceProvider.loadPhotoDatabase(dialog.deleteAfter, reuse, "", true)
        })
    }

    // The password is handed to the one load that uses it and kept nowhere.
    function submitPassword(secret) {
        if (submitting || secret.length === 0)
            return
        submitting = true
        DeviceProvider.loadPhotoDatabase(deleteAfter, false, secret, restoreEncryption)
    }

    function retry() {
        DeviceProvider.resetDbState()
        started = false
    }

    BackupFolder { id: folder }

    FolderDialog {
        id: chooser
        objectName: "backupChooser"
        title: L10n.tr("backup.location")
        currentFolder: dialog.backupRoot.length > 0 ? FolderOpener.urlOf(dialog.backupRoot) : ""
        onAccepted: dialog._folderChosen(selectedFolder)
    }

    contentItem: Flickable {
        id: scroller
        implicitHeight: body.implicitHeight
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.Dialog
        Accessible.name: L10n.tr("backup.title")

        Item {
            id: body
            width: scroller.width
            implicitHeight: (dialog.view === "intro" ? intro.implicitHeight
                           : dialog.view === "password" ? passwordView.implicitHeight
                           : dialog.view === "result" ? result.implicitHeight
                           : dialog.view === "failure" ? failure.implicitHeight : progress.implicitHeight) + 36

            BackupIntro {
                id: intro
                objectName: "backupIntro"
                x: 24; y: 24; width: parent.width - 48
                visible: dialog.view === "intro"
                backupDialog: dialog
            }
            BackupPassword {
                id: passwordView
                objectName: "backupPassword"
                x: 24; y: 24; width: parent.width - 48
                visible: dialog.view === "password"
                backupDialog: dialog
            }
            BackupProgressView {
                id: progress
                objectName: "backupProgress"
                x: 24; y: 24; width: parent.width - 48
                visible: dialog.view === "progress"
                backupDialog: dialog
            }
            BackupFailureView {
                id: failure
                objectName: "backupFailure"
                x: 24; y: 24; width: parent.width - 48
                visible: dialog.view === "failure"
                backupDialog: dialog
            }
            BackupResultView {
                id: result
                objectName: "backupResult"
                x: 24; y: 24; width: parent.width - 48
                visible: dialog.view === "result"
                backupDialog: dialog
            }
        }
    }

    // Each view's buttons, below the scrolling part so that they stay in
    // view at the smallest window; at the reading end.
    footer: Item {
        implicitHeight: actions.implicitHeight + 30
        RowLayout {
            id: actions
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            anchors.topMargin: 6
            spacing: 10
            Item { Layout.fillWidth: true }

            // The intro.
            AppButton {
                objectName: "backupCancel"
                visible: dialog.view === "intro"
                kind: "text"
                text: L10n.tr("common.cancel")
                Accessible.name: text
                onClicked: dialog.close()
            }
            AppButton {
                objectName: "backupStart"
                visible: dialog.view === "intro"
                iconName: dialog.useExisting ? "folder_open" : "backup"
                text: dialog.useExisting ? L10n.tr("backup.reuse") : L10n.tr("backup.run")
                enabled: dialog.rootKnown
                Accessible.name: text
                onClicked: dialog.start()
            }

            // The password step.
            AppButton {
                objectName: "backupPasswordCancel"
                visible: dialog.view === "password"
                kind: "text"
                text: L10n.tr("common.cancel")
                Accessible.name: text
                onClicked: dialog.close()
            }
            AppButton {
                objectName: "backupSubmit"
                visible: dialog.view === "password"
                iconName: dialog.submitting ? "" : "backup"
                text: L10n.tr("backup.run")
                enabled: !dialog.submitting && passwordView.canSubmit
                // The spinner sits at the start: the left, the right in Persian.
                leftPadding: dialog.submitting && !mirrored ? 44 : 18
                rightPadding: dialog.submitting && mirrored ? 44 : 18
                Accessible.name: text
                onClicked: passwordView.submit()
                Spinner {
                    anchors.verticalCenter: parent.verticalCenter
                    x: parent.mirrored ? parent.width - width - 18 : 18
                    visible: dialog.submitting
                    running: visible
                    width: 16
                    height: 16
                    color: "#FFFFFF"
                }
            }

            // The progress: cancel while backing up or reading the phone.
            AppButton {
                objectName: "backupStop"
                visible: dialog.view === "progress" && (dialog.phase === "backingUp" || dialog.phase === "readingDevice")
                kind: "outlined"
                iconName: "stop"
                text: L10n.tr("common.cancel")
                Accessible.name: text
                onClicked: DeviceProvider.cancelDbLoad()
            }

            // The failure.
            AppButton {
                objectName: "backupClose"
                visible: dialog.view === "failure"
                kind: "text"
                text: L10n.tr("common.close")
                Accessible.name: text
                onClicked: dialog.close()
            }
            AppButton {
                objectName: "backupRetry"
                visible: dialog.view === "failure"
                iconName: "refresh"
                text: L10n.tr("common.retry")
                Accessible.name: text
                onClicked: dialog.retry()
            }

            // The result.
            AppButton {
                objectName: "backupDone"
                visible: dialog.view === "result"
                iconName: "check"
                text: L10n.tr("common.close")
                Accessible.name: text
                onClicked: dialog.close()
            }
        }
    }
}
