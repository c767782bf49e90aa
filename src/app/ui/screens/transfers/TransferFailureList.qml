import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Corvane

// The collapsible "details" of a job card: one line per failed item, file
// name and error, in the danger colour. Collapsed, only the header shows;
// open, the lines scroll when there are many.
ColumnLayout {
    id: root
    property var failures: []
    property bool open: false
    signal toggled()
    spacing: 6

    readonly property int lineHeight: 22

    // The engine's texts for a phone that went away and a motion video left
    // behind, in the interface's language; any other error as recorded.
    function errorText(error) {
        switch (error) {
        case "Exception: phone disconnected": return L10n.tr("transfer.error.phone_disconnected")
        case "Exception: motion video not copied": return L10n.tr("transfer.error.motion_video")
        default: return error
        }
    }

    T.AbstractButton {
        objectName: "detailsToggle"
        Layout.fillWidth: true
        implicitHeight: 28
        Accessible.role: Accessible.Button
        Accessible.name: L10n.tr("common.details")
        Accessible.checkable: true
        Accessible.checked: root.open
        onClicked: root.toggled()
        contentItem: Row {
            spacing: 6
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                name: root.open ? "expand_more" : (L10n.isFa ? "chevron_left" : "chevron_right")
                color: AppTheme.tokens.textMuted
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.tr("common.details")
                textStyle: "label"
                color: AppTheme.tokens.textMuted
            }
        }
    }

    ListView {
        id: lines
        objectName: "detailsLines"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(count, 8) * root.lineHeight
        visible: root.open
        clip: true
        interactive: count > 8
        boundsBehavior: Flickable.StopAtBounds
        model: root.open ? root.failures : []
        delegate: RowLayout {
            required property var modelData
            width: ListView.view.width
            height: root.lineHeight
            spacing: 8
            AppIcon {
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
                name: "error"
                color: AppTheme.tokens.danger
            }
            AppText {
                objectName: "detailsLine"
                Layout.fillWidth: true
                text: modelData.name + " — " + root.errorText(modelData.error)
                textFormat: Text.PlainText
                // Explicit, so that it mirrors: a Latin file name in a
                // Persian window starts next to its icon, not at the far end.
                horizontalAlignment: Text.AlignLeft
                textStyle: "bodySmall"
                color: AppTheme.tokens.danger
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
