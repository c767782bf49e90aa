import QtQuick
import QtQuick.Layouts
import Corvane

// One transfer job on the transfers screen: status, destination, progress,
// figures, the file being copied and, when items failed, a collapsed list of
// the failures. Every binding reads the job itself, so its per-file
// notifications update this card alone.
AppCard {
    id: card
    property TransferJob transferJob: null
    readonly property string status: transferJob ? transferJob.statusName : "queued"
    readonly property color statusColor: style.colorFor(status)
    readonly property bool running: status === "running"
    readonly property int errorCount: transferJob ? transferJob.errorCount : 0
    // An interrupted job whose phone's library is open again.
    readonly property bool canResume: transferJob !== null && transferJob.canResume === true
    // Details open and close with the card's job; a reused card starts closed.
    property bool detailsOpen: false
    onTransferJobChanged: detailsOpen = false

    objectName: transferJob ? "jobCard_" + transferJob.id : "jobCard"
    padding: 18
    Accessible.role: Accessible.Grouping
    Accessible.name: L10n.tr("common.items", {count: style.num(transferJob ? transferJob.itemCount : 0)})
                     + " · " + style.textFor(status)

    TransferStatusStyle { id: style }

    ColumnLayout {
        width: parent.width
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 14

            Rectangle {
                Layout.preferredWidth: 42
                Layout.preferredHeight: 42
                radius: 12
                color: AppTheme.alpha(card.statusColor, 0.14)
                AppIcon {
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    name: style.iconFor(card.status)
                    color: card.statusColor
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    AppText {
                        objectName: "jobTitle"
                        height: 26
                        verticalAlignment: Text.AlignVCenter
                        text: L10n.tr("common.items", {count: style.num(card.transferJob ? card.transferJob.itemCount : 0)})
                        textStyle: "titleSmall"
                    }
                    StatusPill {
                        objectName: "jobStatus"
                        label: style.textFor(card.status)
                        color: card.statusColor
                        pulse: card.running
                        icon: style.iconFor(card.status)
                    }
                    StatusPill {
                        objectName: "jobErrors"
                        visible: card.errorCount > 0
                        label: L10n.tr("transfer.errors", {count: style.num(card.errorCount)})
                        color: AppTheme.tokens.danger
                        icon: "warning"
                    }
                }
                AppText {
                    objectName: "jobDestination"
                    Layout.fillWidth: true
                    text: card.transferJob ? card.transferJob.destination : ""
                    textFormat: Text.PlainText
                    font.family: AppTheme.monoFamily
                    textStyle: "bodySmall"
                    color: AppTheme.tokens.textMuted
                    LayoutMirroring.enabled: false
                    horizontalAlignment: L10n.isFa ? Text.AlignRight : Text.AlignLeft
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            AppButton {
                objectName: "jobResume"
                visible: card.canResume
                iconName: "play_arrow"
                text: L10n.tr("transfer.resume")
                Accessible.name: text
                onClicked: {
                    if (card.transferJob && typeof TransferService.resume === "function")
                        TransferService.resume(card.transferJob.id)
                }
            }

            AppButton {
                objectName: style.isActive(card.status) ? "jobCancel" : "jobOpenFolder"
                kind: "outlined"
                iconName: style.isActive(card.status) ? "" : "folder_open"
                text: style.isActive(card.status) ? L10n.tr("transfer.cancel_job") : L10n.tr("transfer.open_folder")
                Accessible.name: text
                onClicked: {
                    if (!card.transferJob)
                        return
                    if (style.isActive(card.status))
                        card.transferJob.cancel()
                    else
                        FolderOpener.open(card.transferJob.destination)
                }
            }
        }

        AppProgressBar {
            objectName: "jobProgress"
            Layout.fillWidth: true
            implicitHeight: 8
            barColor: card.statusColor
            value: card.transferJob ? card.transferJob.displayProgress : 0
        }

        Flow {
            objectName: "jobFigures"
            Layout.fillWidth: true
            spacing: 14
            AppText {
                objectName: "figureProgress"
                textStyle: "bodySmall"
                color: AppTheme.tokens.textMuted
                text: card.transferJob ? L10n.tr("transfer.progress", {done: style.num(card.transferJob.doneCount),
                                                                       total: style.num(card.transferJob.itemCount)}) : ""
            }
            AppText {
                objectName: "figureBytes"
                visible: card.transferJob !== null && card.transferJob.totalBytes > 0
                textStyle: "bodySmall"
                color: AppTheme.tokens.textMuted
                text: visible ? style.bytes(card.transferJob.doneBytes) + " / " + style.bytes(card.transferJob.totalBytes) : ""
            }
            AppText {
                objectName: "figureSkipped"
                visible: card.transferJob !== null && card.transferJob.skippedCount > 0
                textStyle: "bodySmall"
                color: AppTheme.tokens.textMuted
                text: visible ? L10n.tr("transfer.skipped_count", {count: style.num(card.transferJob.skippedCount)}) : ""
            }
            AppText {
                objectName: "figureDeleted"
                visible: card.transferJob !== null && card.transferJob.deletedCount > 0
                textStyle: "bodySmall"
                color: AppTheme.tokens.warning
                text: visible ? L10n.tr("transfer.deleted_count", {count: style.num(card.transferJob.deletedCount)}) : ""
            }
            AppText {
                objectName: "figureSpeed"
                visible: card.running && card.transferJob.bytesPerSecond > 0
                textStyle: "bodySmall"
                color: AppTheme.tokens.textMuted
                text: visible ? style.speed(card.transferJob) : ""
            }
            AppText {
                objectName: "figureEta"
                visible: card.running && card.transferJob.etaSeconds >= 0
                textStyle: "bodySmall"
                color: AppTheme.tokens.textMuted
                text: visible ? style.eta(card.transferJob) : ""
            }
        }

        AppText {
            objectName: "jobCurrent"
            Layout.fillWidth: true
            visible: card.running && text.length > 0
            text: card.transferJob ? card.transferJob.currentPath : ""
            textFormat: Text.PlainText
            font.family: AppTheme.monoFamily
            textStyle: "caption"
            color: AppTheme.tokens.textMuted
            LayoutMirroring.enabled: false
            horizontalAlignment: L10n.isFa ? Text.AlignRight : Text.AlignLeft
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }

        TransferFailureList {
            objectName: "jobDetails"
            Layout.fillWidth: true
            visible: card.errorCount > 0
            open: card.detailsOpen
            failures: visible && card.transferJob ? card.transferJob.failures : []
            onToggled: card.detailsOpen = !card.detailsOpen
        }
    }
}
