import QtQuick
import Corvane

// A settings row for a folder: the stored folder (or "settings.not_set") as
// its subtitle, a clear button while a folder is stored, and "browse".
SettingsRow {
    id: root
    property string path
    signal browseRequested()
    signal clearRequested()

    subtitle: path.length > 0 ? path : L10n.tr("settings.not_set")
    subtitleElided: true

    ToolIconButton {
        objectName: "pathClear"
        visible: root.path.length > 0
        anchors.verticalCenter: parent.verticalCenter
        iconName: "close"
        tooltip: L10n.tr("settings.reset")
        Accessible.name: root.title + ": " + tooltip
        action: function () { root.clearRequested() }
    }
    AppButton {
        objectName: "pathBrowse"
        kind: "outlined"
        topPadding: 9
        bottomPadding: 9
        text: L10n.tr("common.browse")
        Accessible.name: root.title + ": " + text
        onClicked: root.browseRequested()
    }
}
