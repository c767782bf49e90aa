import QtQuick
import QtQuick.Layouts
import Corvane

// Every transfer job as a card, newest first, under a header that offers to
// clear the finished ones. Cards follow their own job; the list changes only
// when jobs are added or cleared.
Item {
    id: root
    objectName: "transfersScreen"

    // At least one job completed, failed or was cancelled.
    readonly property bool anyEnded: TransferService.jobCount > TransferService.activeCount

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        anchors.bottomMargin: 0
        spacing: 0

        SectionHeader {
            Layout.fillWidth: true
            title: L10n.tr("transfer.title")
            AppButton {
                objectName: "clearDoneButton"
                visible: root.anyEnded
                kind: "outlined"
                iconName: "cleaning_services"
                text: L10n.tr("transfer.clear_done")
                Accessible.name: text
                onClicked: TransferService.clearFinished()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 20
            implicitHeight: 1
            color: AppTheme.colors.divider
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            EmptyState {
                objectName: "transfersEmpty"
                anchors.centerIn: parent
                width: Math.min(parent.width, 420)
                visible: jobs.count === 0
                icon: "swap_horiz"
                title: L10n.tr("transfer.empty")
                message: L10n.tr("transfer.empty_hint")
            }

            ListView {
                id: jobs
                objectName: "jobList"
                anchors.fill: parent
                visible: count > 0
                clip: true
                spacing: 14
                topMargin: 20
                bottomMargin: 24
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                model: TransferService.jobList
                Accessible.role: Accessible.List
                Accessible.name: L10n.tr("transfer.title")
                delegate: TransferJobCard {
                    required property var job
                    width: ListView.view.width
                    transferJob: job
                }
            }
        }
    }
}
