import QtQuick
import QtQuick.Templates as T
import Corvane

// The theme's standard button in three kinds: "filled" (primary, radius 12),
// "outlined" (radius 12, bordered, padding 18 × 14) and "text" (radius 10).
// Labels are weight 600 in the theme font.
T.Button {
    id: control
    // Out of sight is out of a screen reader's reach too.
    Accessible.ignored: !visible
    property string kind: "filled"
    property string iconName
    property color tint: AppTheme.colors.primary

    readonly property bool _filled: kind === "filled"
    implicitWidth: Math.max(64, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    leftPadding: kind === "text" ? 12 : 18
    rightPadding: leftPadding
    topPadding: kind === "text" ? 9 : kind === "outlined" ? 14 : 12
    bottomPadding: topPadding
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5
    font.family: AppTheme.fontFamily
    font.pixelSize: 14
    font.weight: Font.DemiBold

    contentItem: Row {
        spacing: 8
        AppIcon {
            visible: control.iconName.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            name: control.iconName
            color: control._filled ? "#FFFFFF" : control.tint
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control._filled ? "#FFFFFF" : control.kind === "text" ? control.tint : AppTheme.colors.onSurface
        }
    }
    background: Rectangle {
        radius: control.kind === "text" ? 10 : 12
        color: control._filled ? (control.down ? Qt.darker(control.tint, 1.15) : control.hovered ? Qt.lighter(control.tint, 1.08) : control.tint)
             : control.down ? AppTheme.alpha(control.tint, 0.14)
             : control.hovered ? AppTheme.alpha(control.tint, 0.08) : "transparent"
        border.width: control.kind === "outlined" ? 1 : 0
        border.color: AppTheme.tokens.border
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: AppTheme.alpha(AppTheme.colors.primary, 0.6)
            visible: control.visualFocus
        }
        Behavior on color { ColorAnimation { duration: 120 } }
    }
}
