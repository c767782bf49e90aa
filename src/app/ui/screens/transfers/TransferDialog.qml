import QtQuick
import QtQuick.Layouts
import QtQuick.Dialogs
import Corvane

// Confirms a transfer: what is about to be copied, where to, and how. The
// options start from the stored defaults; the default destination is
// resolved in the background. Starting hands the items to the transfer
// service, stores the options except delete-after, clears the selection and
// closes with a toast.
AppDialog {
    id: dialog
    objectName: "transferDialog"

    // The items to copy: item maps (with `path`) or phone paths.
    property var items: []
    readonly property var paths: (items || []).map(function (it) { return typeof it === "string" ? it : it.path })
    readonly property var summary: TransferService.describe(paths)

    property string destination: ""
    property bool resolving: true
    // Why the default folder could not be made (the file system's words);
    // empty once a folder is known.
    property string destinationError: ""
    property bool keepStructure
    property bool convertHeic
    property bool overwrite
    property bool deleteAfter
    property bool skipImported
    // How many of the items are already imported (0 while the service does
    // not say).
    property int importedCount: summary && summary.imported > 0 ? summary.imported : 0
    // Skipping would leave nothing to copy.
    readonly property bool allSkipped: skipImported && summary.count > 0 && importedCount >= summary.count
    readonly property bool canStart: !resolving && DeviceProvider.libraryOpen && !allSkipped
    readonly property string titleText: L10n.tr("transfer.confirm_title", {count: Fmt.number(summary.count, L10n.isFa)})

    // Whether the dialog still wants answers (resolution, folder chooser).
    property var _life: ({alive: true})

    width: Math.min(560, (parent ? parent.width : 560) - 48)
    height: Math.min(implicitHeight, (parent ? parent.height : implicitHeight + 120) - 120)
    padding: 0
    topPadding: 0
    // The header is part of the scrolling content.
    header: Item {}

    Component.onCompleted: {
        // Copied once: later changes of the stored defaults do not move the
        // switches under the user's hands.
        keepStructure = SettingsProvider.keepStructure
        convertHeic = SettingsProvider.convertHeic
        overwrite = SettingsProvider.overwriteExisting
        deleteAfter = SettingsProvider.deleteAfterTransfer
        skipImported = SettingsProvider.skipImported
        const life = _life
        SettingsProvider.resolveDestinationDirOrError().then(function (answer) {
            if (life.alive)
                dialog._resolved(answer.path, answer.error)
        })
    }
    onClosed: _life.alive = false
    Component.onDestruction: _life.alive = false

    // A default folder that cannot be made leaves no destination (start
    // then asks for one) and says why under the box; browse still works.
    function _resolved(path, error) {
        destination = path || ""
        destinationError = destination.length > 0 ? "" : (error || "")
        resolving = false
    }

    // The folder chooser's answer: the new destination and the new default.
    function _folderChosen(url) {
        const path = FolderOpener.localPath(url)
        if (!_life.alive || path.length === 0)
            return
        destination = path
        destinationError = ""
        resolving = false
        SettingsProvider.setDestinationDir(path)
    }

    function browse() {
        chooser.open()
    }

    function _summaryText() {
        const parts = []
        const fa = L10n.isFa
        if (summary.photos > 0)
            parts.push(L10n.tr("common.photos_count", {count: Fmt.number(summary.photos, fa)}))
        if (summary.videos > 0)
            parts.push(L10n.tr("common.videos_count", {count: Fmt.number(summary.videos, fa)}))
        if (summary.bytes > 0)
            parts.push(L10n.tr("transfer.confirm_size", {size: Fmt.bytes(summary.bytes, fa)}))
        return parts.join(" · ")
    }

    function start() {
        if (!canStart)
            return
        if (destination.trim().length === 0) {
            Toasts.showToast(Dialogs.host, L10n.tr("transfer.no_destination"), true)
            return
        }
        SettingsProvider.setKeepStructure(keepStructure)
        SettingsProvider.setConvertHeic(convertHeic)
        SettingsProvider.setOverwriteExisting(overwrite)
        SettingsProvider.setSkipImported(skipImported)
        TransferService.start(paths, {destination: destination, keepStructure: keepStructure,
                                      convertHeic: convertHeic, overwrite: overwrite, deleteAfter: deleteAfter,
                                      skipImported: skipImported})
        LibraryProvider.clearSelection()
        const host = Dialogs.host
        close()
        Toasts.showToast(host, L10n.tr("transfer.started"), false)
    }

    FolderDialog {
        id: chooser
        objectName: "destinationChooser"
        title: L10n.tr("transfer.destination")
        currentFolder: dialog.destination.length > 0 ? FolderOpener.urlOf(dialog.destination) : ""
        onAccepted: dialog._folderChosen(selectedFolder)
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
            spacing: 0

            TransferDialogHeader {
                Layout.fillWidth: true
                Layout.margins: 24
                Layout.bottomMargin: 18
                title: dialog.titleText
                summary: dialog._summaryText()
            }

            TransferDialogOptions {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                transferDialog: dialog
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 24
                spacing: 10
                Item { Layout.fillWidth: true }
                AppButton {
                    objectName: "transferCancel"
                    kind: "text"
                    text: L10n.tr("common.cancel")
                    Accessible.name: text
                    onClicked: dialog.close()
                }
                AppButton {
                    objectName: "transferStart"
                    iconName: "play_arrow"
                    text: L10n.tr("transfer.start")
                    enabled: dialog.canStart
                    Accessible.name: text
                    onClicked: dialog.start()
                }
            }
        }
    }
}
