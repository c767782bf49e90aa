import QtQuick
import QtQuick.Layouts
import Corvane

// The floating progress bar of the banner job (the newest job whose banner
// was not closed): status pill with the count, status text and a detail
// line, a thin progress bar, and stop, or open-folder and close once the job
// ended. Nothing shows without a banner job.
Item {
    id: root
    objectName: "transferMiniBar"
    readonly property TransferJob job: TransferService.bannerJob
    readonly property string status: job ? job.statusName : "queued"
    readonly property color statusColor: style.colorFor(status)
    readonly property bool running: status === "running"
    property Item backdrop: null

    visible: job !== null
    implicitWidth: 620
    implicitHeight: job ? panel.implicitHeight : 0

    TransferStatusStyle { id: style }

    // Running: file name, speed, estimate; after: bytes, deleted, errors.
    function detail() {
        if (!job)
            return ""
        const parts = []
        if (running) {
            if (job.currentName.length > 0)
                parts.push(job.currentName)
            if (job.bytesPerSecond > 0)
                parts.push(style.speed(job))
            if (job.etaSeconds >= 0)
                parts.push(style.eta(job))
        } else {
            if (job.totalBytes > 0)
                parts.push(style.bytes(job.doneBytes))
            if (job.deletedCount > 0)
                parts.push(L10n.tr("transfer.deleted_count", {count: style.num(job.deletedCount)}))
            if (job.errorCount > 0)
                parts.push(L10n.tr("transfer.errors", {count: style.num(job.errorCount)}))
        }
        return parts.join("  ·  ")
    }

    GlassPanel {
        id: panel
        width: parent.width
        backdrop: root.backdrop
        padding: 12
        Accessible.role: Accessible.StatusBar
        Accessible.name: statusText.text
        Accessible.ignored: !root.visible

        RowLayout {
            width: parent.width
            spacing: 12

            Item {
                Layout.preferredWidth: pillRow.implicitWidth + 20
                Layout.preferredHeight: 30
                GradientBox {
                    anchors.fill: parent
                    visible: root.running
                    radius: height / 2
                    from: AppTheme.colors.primary
                    to: AppTheme.brandSky
                }
                Rectangle {
                    anchors.fill: parent
                    visible: !root.running
                    radius: height / 2
                    color: AppTheme.alpha(root.statusColor, 0.16)
                }
                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 6
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 15
                        height: 15
                        name: style.iconFor(root.status)
                        color: root.running ? "#FFFFFF" : root.statusColor
                    }
                    AppText {
                        objectName: "miniBarCount"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.job ? style.num(root.job.doneCount) + "/" + style.num(root.job.itemCount) : ""
                        font.pixelSize: 12
                        font.weight: Font.Bold
                        color: root.running ? "#FFFFFF" : root.statusColor
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 5
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    AppText {
                        id: statusText
                        objectName: "miniBarStatus"
                        text: style.textFor(root.status)
                        textStyle: "label"
                        font.weight: Font.Bold
                    }
                    AppText {
                        objectName: "miniBarDetail"
                        Layout.fillWidth: true
                        text: root.detail()
                        textFormat: Text.PlainText
                        textStyle: "bodySmall"
                        color: AppTheme.tokens.textMuted
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                AppProgressBar {
                    objectName: "miniBarProgress"
                    Layout.fillWidth: true
                    implicitHeight: 5
                    barColor: root.statusColor
                    value: root.job ? root.job.displayProgress : 0
                }
            }

            ToolIconButton {
                objectName: "miniBarCancel"
                visible: style.isActive(root.status)
                iconName: "stop_circle"
                iconColor: AppTheme.tokens.danger
                tooltip: L10n.tr("transfer.cancel_job")
                action: function () { if (root.job) root.job.cancel() }
            }
            ToolIconButton {
                objectName: "miniBarOpenFolder"
                visible: !style.isActive(root.status)
                iconName: "folder_open"
                tooltip: L10n.tr("transfer.open_folder")
                action: function () { if (root.job) FolderOpener.open(root.job.destination) }
            }
            ToolIconButton {
                objectName: "miniBarClose"
                visible: !style.isActive(root.status)
                iconName: "close"
                tooltip: L10n.tr("common.close")
                action: function () { if (root.job) TransferService.dismissBanner(root.job.id) }
            }
        }
    }
}
