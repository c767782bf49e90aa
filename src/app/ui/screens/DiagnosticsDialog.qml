import QtQuick
import QtQuick.Layouts
import Corvane

// The diagnostics report: built when the dialog opens, shown in selectable
// monospace, copied to the clipboard on request. A report that arrives
// after the dialog closed (or after a newer request) is dropped.
AppDialog {
    id: root
    objectName: "diagnosticsDialog"
    width: 620
    title: L10n.tr("connect.diagnostics")
    property bool running: false
    property string report: ""
    property int request: 0
    // An item of the screen that opened the dialog: the dialog itself lives
    // in the window's overlay, outside the tree that holds the toast host.
    property Item toastContext: null

    function rebuild() {
        running = true
        report = ""
        const mine = ++request
        DeviceProvider.buildDiagnostics().then(function (text) {
            if (!root.opened || mine !== root.request)
                return
            root.report = text
            root.running = false
        })
    }
    function copyReport() {
        Clipboard.setText(report)
        close()
        Toasts.showToast(root.toastContext ? root.toastContext : root.parent, L10n.tr("common.copied"))
    }
    onOpened: rebuild()
    onClosed: { request++; running = false }

    ColumnLayout {
        width: parent ? parent.width : 572
        spacing: 12
        AppText {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: L10n.tr("connect.diagnostics_hint")
            color: AppTheme.tokens.textMuted
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(340, reportText.implicitHeight + 24)
            Layout.minimumHeight: 80
            radius: 10
            color: AppTheme.tokens.surfaceAlt
            border.width: 1
            border.color: AppTheme.tokens.border
            clip: true
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            AppProgressBar {
                anchors.centerIn: parent
                width: parent.width * 0.5
                visible: root.running
                indeterminate: true
            }
            Flickable {
                anchors.fill: parent
                anchors.margins: 12
                visible: !root.running
                contentHeight: reportText.implicitHeight
                contentWidth: width
                TextEdit {
                    textFormat: TextEdit.PlainText
                    id: reportText
                    objectName: "diagnosticsReport"
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    horizontalAlignment: TextEdit.AlignLeft
                    text: root.report
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 12
                    color: AppTheme.colors.onSurface
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "diagnosticsRefresh"
                kind: "text"
                text: L10n.tr("common.refresh")
                enabled: !root.running
                onClicked: root.rebuild()
            }
            AppButton {
                objectName: "diagnosticsCopy"
                kind: "outlined"
                text: L10n.tr("common.copy")
                enabled: !root.running
                onClicked: root.copyReport()
            }
            AppButton {
                objectName: "diagnosticsClose"
                kind: "filled"
                text: L10n.tr("common.close")
                onClicked: root.close()
            }
        }
    }
}
