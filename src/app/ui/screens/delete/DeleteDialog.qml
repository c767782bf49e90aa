import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Corvane

// Confirms deleting the selected items from the phone, runs the delete
// through the camera connection, follows the host's catalogue while it
// waits, and lists what could not be deleted with the reason and a retry of
// only those. It cannot be closed while a run is under way; everything
// deleted closes it with a toast. The selection is cleared after every run.
AppDialog {
    id: dialog
    objectName: "deleteDialog"

    // The items to delete: item maps (path, name, size, …).
    property var items: []
    // The run under way or last run: its item maps.
    property var runItems: []
    property bool running: false
    property int doneCount: 0
    // Item maps the last run could not delete; null before the first run.
    property var failed: null
    // The camera connection's availability; null until the host answers.
    property var cameraAvailable: null
    // The phone the dialog deletes from: the open phone when it opened.
    readonly property string udid: _udid
    property string _udid: ""
    property var _life: ({alive: true})

    readonly property bool fa: L10n.isFa
    readonly property string titleText: L10n.tr("delete.title", {count: Fmt.number((items || []).length, fa)})
    // How many of the items were never imported to this computer, read
    // again at every notification of the library (`revision` shares its
    // signal), as a transfer marks items.
    readonly property int notImportedCount: {
        LibraryProvider.revision
        return LibraryProvider.notImportedCount((items || []).map(function (it) { return it.path }))
    }
    readonly property double totalBytes: (items || []).reduce(function (sum, it) { return sum + (it.size > 0 ? it.size : 0) }, 0)
    readonly property var _codes: ["no_camera", "not_found", "device_locked", "delete_refused", "timeout",
                                   "catalog_timeout", "device_disconnected", "unsupported", "device_busy",
                                   "wpd_unavailable", "ambiguous", "catalog_incomplete"]
    readonly property string waitingText: {
        const s = run.status
        if (!running || !s || !s.answered || s.ready)
            return ""
        if (!s.hasCamera)
            return L10n.tr("delete.waiting_camera")
        if (!s.sessionOpen)
            return L10n.tr("delete.waiting_unlock")
        return L10n.tr("delete.reading_catalog", {percent: Fmt.percent(s.percent / 100, fa), count: Fmt.number(s.files, fa)})
    }
    // The reason line of the last run: the call's own reason, else the one
    // every failed item shares.
    property string reasonCode: ""
    readonly property string reasonText: reasonFor(reasonCode)

    width: Math.min(520, (parent ? parent.width : 520) - 48)
    height: Math.min(implicitHeight, (parent ? parent.height : implicitHeight + 120) - 120)
    padding: 0
    topPadding: 0
    header: Item {}
    focus: true
    closePolicy: running ? T.Popup.NoAutoClose : T.Popup.CloseOnEscape

    function reasonFor(code) {
        if (!code || code.length === 0)
            return ""
        if (_codes.indexOf(code) >= 0)
            return L10n.tr("delete.reason." + code)
        return L10n.tr("delete.reason.other", {message: code})
    }

    Component.onCompleted: {
        _udid = DeviceProvider.selectedUdid
        const life = _life
        run.available(_udid).then(function (ok) {
            if (life.alive)
                dialog.cameraAvailable = ok === true
        })
    }
    onClosed: _life.alive = false
    Component.onDestruction: _life.alive = false

    // Deletes the dialog's items, or after a run with failures only those.
    function start() {
        if (running)
            return
        const list = failed && failed.length > 0 ? failed : items
        runItems = list
        doneCount = 0
        running = true
        const life = _life
        const host = Dialogs.host
        run.run(list.map(function (it) { return it.path })).then(function (failedPaths) {
            LibraryProvider.clearSelection()
            if (!life.alive)
                return
            dialog._finished(list, failedPaths || [], host)
        })
    }

    function _finished(list, failedPaths, host) {
        running = false
        const gone = {}
        for (const p of failedPaths)
            gone[p] = true
        failed = list.filter(function (it) { return gone[it.path] === true })
        if (failed.length === 0) {
            reasonCode = ""
            const companions = DeviceProvider.deletedCompanions
            const text = companions.length === 0
                ? L10n.tr("delete.done", {count: Fmt.number(list.length, fa)})
                : L10n.tr("delete.done_file_only", {count: Fmt.number(companions.length, fa)})
            close()
            Toasts.showToast(host, text, false)
            return
        }
        let code = DeviceProvider.deleteMessage
        if (code.length === 0) {
            const reasons = failed.map(function (it) { return DeviceProvider.deleteReasonFor(it.path) })
            code = reasons.every(function (r) { return r === reasons[0] }) ? reasons[0] : ""
        }
        reasonCode = code
    }

    DeleteRun {
        id: run
        onProgress: function (done, total) { dialog.doneCount = done }
    }

    contentItem: Flickable {
        id: scroller
        implicitHeight: body.implicitHeight
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.titleText

        ColumnLayout {
            id: body
            width: scroller.width
            spacing: 14

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 24
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 14
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    width: 44
                    height: 44
                    radius: 12
                    color: AppTheme.alpha(AppTheme.tokens.danger, 0.12)
                    AppIcon {
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        name: "delete"
                        color: AppTheme.tokens.danger
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    AppText {
                        objectName: "deleteTitle"
                        Layout.fillWidth: true
                        text: dialog.titleText
                        textStyle: "title"
                        font.weight: Font.Bold
                        wrapMode: Text.WordWrap
                    }
                    AppText {
                        objectName: "deleteSize"
                        Layout.fillWidth: true
                        visible: dialog.totalBytes > 0
                        text: L10n.tr("gallery.total_size", {size: Fmt.bytes(dialog.totalBytes, dialog.fa)})
                        textStyle: "bodySmall"
                        color: AppTheme.tokens.textMuted
                    }
                }
            }

            AppText {
                objectName: "deleteWarning"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                text: L10n.tr("delete.warning")
                wrapMode: Text.WordWrap
            }

            DeleteNote {
                objectName: "deleteNotImported"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: dialog.notImportedCount > 0
                icon: "warning"
                tint: AppTheme.tokens.warning
                text: L10n.tr("delete.not_imported", {count: Fmt.number(dialog.notImportedCount, dialog.fa)})
            }

            DeleteNote {
                objectName: "deleteNote"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: dialog.cameraAvailable !== null
                icon: dialog.cameraAvailable === true ? "check_circle" : "info"
                tint: dialog.cameraAvailable === true ? AppTheme.tokens.success : AppTheme.tokens.warning
                text: dialog.cameraAvailable === true ? L10n.tr("delete.note_camera") : L10n.tr("delete.note_file_only")
            }

            ColumnLayout {
                objectName: "deleteProgress"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: dialog.running
                spacing: 8
                AppProgressBar {
                    objectName: "deleteBar"
                    Layout.fillWidth: true
                    indeterminate: dialog.waitingText.length > 0
                    from: 0
                    to: Math.max(1, dialog.runItems.length)
                    value: dialog.doneCount
                    Accessible.name: progressLine.text
                }
                AppText {
                    id: progressLine
                    objectName: "deleteProgressLine"
                    Layout.fillWidth: true
                    text: dialog.waitingText.length > 0 ? dialog.waitingText
                        : L10n.tr("transfer.progress", {done: Fmt.number(dialog.doneCount, dialog.fa),
                                                        total: Fmt.number(dialog.runItems.length, dialog.fa)})
                    textStyle: "bodySmall"
                    color: AppTheme.tokens.textMuted
                    wrapMode: Text.WordWrap
                }
            }

            DeleteFailures {
                objectName: "deleteFailures"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: !dialog.running && dialog.failed !== null && dialog.failed.length > 0
                failed: dialog.failed || []
                reasonText: dialog.reasonText
                reasonOf: function (path) {
                    const own = dialog.reasonFor(DeviceProvider.deleteReasonFor(path))
                    return own === dialog.reasonText ? "" : own
                }
            }
            Item { Layout.preferredHeight: 2 }
        }
    }

    // The buttons stay in view below the scrolling part, also at the
    // smallest window with a long failures list.
    footer: Item {
        implicitHeight: actions.implicitHeight + 32
        RowLayout {
            id: actions
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            anchors.topMargin: 8
            spacing: 10
            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "deleteCancel"
                kind: "text"
                text: dialog.failed !== null ? L10n.tr("common.close") : L10n.tr("common.cancel")
                enabled: !dialog.running
                Accessible.name: text
                onClicked: dialog.close()
            }
            AppButton {
                objectName: "deleteConfirm"
                tint: AppTheme.tokens.danger
                iconName: dialog.running ? "" : "delete"
                text: dialog.failed !== null ? L10n.tr("common.retry") : L10n.tr("delete.confirm")
                enabled: !dialog.running
                // The spinner sits at the start: the left, the right in Persian.
                leftPadding: dialog.running && !mirrored ? 44 : 18
                rightPadding: dialog.running && mirrored ? 44 : 18
                Accessible.name: text
                onClicked: dialog.start()
                Spinner {
                    anchors.verticalCenter: parent.verticalCenter
                    x: parent.mirrored ? parent.width - width - 18 : 18
                    visible: dialog.running
                    running: visible
                    width: 16
                    height: 16
                    color: "#FFFFFF"
                }
            }
        }
    }
}
