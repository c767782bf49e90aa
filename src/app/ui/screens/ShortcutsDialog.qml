import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The keyboard shortcuts of the gallery and the preview, as a list. One
// table serves every platform: a Mac shows the key symbols (⌘ ⇧ ⌫), other
// systems the key names (Ctrl, Shift, Backspace / Delete). The shortcuts
// themselves are handled by the gallery and the preview.
AppDialog {
    id: root
    objectName: "shortcutsDialog"
    title: ""
    header: Item {}
    padding: 0
    topPadding: 0
    focus: true
    width: Math.min(480, (parent ? parent.width : 520) - 40)
    height: Math.min(560, implicitHeight, (parent ? parent.height : 600) - 40)

    // Each row: the action's translation key and its keys; "command",
    // "shift", "backspace" and "click" are named per platform, other keys
    // are shown as they are.
    readonly property var table: [
        {action: "shortcuts.open", keys: ["click"]},
        {action: "shortcuts.multi", keys: ["command", "click"]},
        {action: "shortcuts.range", keys: ["shift", "click"]},
        {action: "shortcuts.select_all", keys: ["command", "A"]},
        {action: "shortcuts.clear", keys: ["Esc"]},
        {action: "shortcuts.delete", keys: ["backspace"]},
        {action: "shortcuts.prev_next", keys: ["← →"]},
        {action: "shortcuts.info", keys: ["I"]}
    ]

    function keyName(key, mac) {
        switch (key) {
        case "command": return mac ? "⌘" : "Ctrl"
        case "shift": return mac ? "⇧" : "Shift"
        case "backspace": return mac ? "⌫" : "Backspace / Delete"
        case "click": return L10n.tr("shortcuts.key_click")
        default: return key
        }
    }
    function keysText(keys, mac) {
        return keys.map(function (k) { return root.keyName(k, mac) }).join(" + ")
    }

    contentItem: ColumnLayout {
        spacing: 0
        Accessible.role: Accessible.Dialog
        Accessible.name: L10n.tr("shortcuts.title")

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 24
            Layout.bottomMargin: 16
            spacing: 14
            GradientBox {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                radius: 13
                from: AppTheme.colors.primary
                to: AppTheme.brandSky
                AppIcon {
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    name: "keyboard"
                    color: "#FFFFFF"
                }
            }
            AppText {
                objectName: "shortcutsTitle"
                Layout.fillWidth: true
                text: L10n.tr("shortcuts.title")
                textStyle: "title"
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
        }

        ListView {
            id: list
            objectName: "shortcutList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            model: root.table
            Accessible.role: Accessible.List
            Accessible.name: L10n.tr("shortcuts.title")
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                readonly property string actionText: L10n.tr(modelData.action)
                readonly property string keys: root.keysText(modelData.keys, PlatformInfo.isMac)
                objectName: "shortcutRow_" + index
                width: ListView.view.width
                implicitHeight: 48
                Accessible.role: Accessible.StaticText
                Accessible.name: actionText + ": " + keys

                Rectangle {
                    visible: row.index > 0
                    anchors.top: parent.top
                    width: parent.width
                    height: 1
                    color: AppTheme.colors.divider
                }
                AppText {
                    objectName: "shortcutAction"
                    anchors.left: parent.left
                    anchors.right: keyBox.left
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.actionText
                    elide: Text.ElideRight
                }
                Rectangle {
                    id: keyBox
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: keyText.implicitWidth + 20
                    height: 28
                    radius: 7
                    color: AppTheme.tokens.surfaceAlt
                    border.width: 1
                    border.color: AppTheme.tokens.border
                    AppText {
                        id: keyText
                        objectName: "shortcutKeys"
                        anchors.centerIn: parent
                        // Keys read left to right in either language: a
                        // left-to-right mark makes the line start on the left.
                        text: "\u200E" + row.keys
                        textStyle: "label"
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 24
            Layout.topMargin: 16
            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "shortcutsClose"
                iconName: "check"
                text: L10n.tr("common.close")
                Accessible.name: text
                onClicked: root.close()
            }
        }
    }
}
