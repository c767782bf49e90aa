import QtQuick
import QtQuick.Layouts
import Corvane

// One sidebar entry: icon, label, and at the trailing end an attention dot
// or a count pill. Disabled entries are muted and cannot be tapped.
Item {
    id: root
    property string icon
    property string label
    property bool selected: false
    property var action: null
    property int count: -1                // -1: no count shown
    property color badgeColor: "transparent"  // transparent: none
    property bool attention: false
    property bool hovered: false
    readonly property string countText: count >= 0 && !attention ? Fmt.number(count, L10n.isFa) : ""
    readonly property bool _hasBadge: badgeColor.a > 0
    readonly property color _fg: !enabled ? AppTheme.tokens.textMuted
                                : selected ? AppTheme.colors.primary : AppTheme.colors.onSurface

    implicitHeight: 40
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checked: selected
    Accessible.checkable: true
    Accessible.onPressAction: if (root.action && enabled) root.action()
    Accessible.ignored: !visible

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: root.selected ? AppTheme.alpha(AppTheme.colors.primary, 0.14)
             : root.hovered && root.enabled ? AppTheme.colors.hover
             : AppTheme.alpha(AppTheme.colors.hover, 0)
        Behavior on color { ColorAnimation { duration: 140 } }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 10
        spacing: 12
        AppIcon {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            name: root.icon
            color: root._fg
        }
        AppText {
            objectName: "navLabel"
            Layout.fillWidth: true
            text: root.label
            textStyle: "label"
            font.weight: root.selected ? Font.DemiBold : Font.Medium
            color: root._fg
            elide: Text.ElideRight
        }
        Rectangle {
            objectName: "attentionDot"
            visible: root.attention
            Layout.preferredWidth: 8
            Layout.preferredHeight: 8
            radius: 4
            color: AppTheme.amber
        }
        Rectangle {
            objectName: "countPill"
            visible: root.countText.length > 0
            Layout.preferredHeight: 20
            Layout.preferredWidth: Math.max(24, countLabel.implicitWidth + 14)
            radius: 10
            color: AppTheme.alpha(root._hasBadge ? root.badgeColor : AppTheme.tokens.textMuted,
                                  root.selected ? 0.18 : 0.12)
            AppText {
                id: countLabel
                anchors.centerIn: parent
                text: root.countText
                textStyle: "caption"
                font.weight: Font.DemiBold
                color: root._hasBadge ? root.badgeColor
                     : root.selected ? AppTheme.colors.primary : AppTheme.tokens.textMuted
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: true
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onContainsMouseChanged: root.hovered = containsMouse
        onClicked: if (root.action) root.action()
    }
}
