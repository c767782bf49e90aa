import QtQuick
import QtQuick.Templates as T
import Corvane

// The theme's switch: white thumb; primary track and outline when on,
// border-coloured outline when off.
T.Switch {
    id: control
    // Out of sight is out of a screen reader's reach too.
    Accessible.ignored: !visible
    implicitWidth: implicitIndicatorWidth + (text.length > 0 ? implicitContentWidth + spacing : 0) + leftPadding + rightPadding
    implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight) + topPadding + bottomPadding
    padding: 4
    spacing: 10
    hoverEnabled: true
    font.family: AppTheme.fontFamily
    font.pixelSize: 14

    indicator: Rectangle {
        implicitWidth: 42
        implicitHeight: 24
        x: control.text.length > 0 && !control.mirrored ? control.width - width - control.rightPadding : control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? AppTheme.colors.primary : AppTheme.tokens.surfaceAlt
        border.width: 1
        border.color: control.checked ? AppTheme.colors.primary : AppTheme.tokens.border
        opacity: control.enabled ? 1 : 0.5
        Behavior on color { ColorAnimation { duration: 140 } }
        Rectangle {
            width: 18
            height: 18
            radius: 9
            y: 3
            // visualPosition runs from the start to the end of the reading
            // direction: on is at the right in English, at the left in Persian.
            x: 3 + control.visualPosition * (parent.width - width - 6)
            color: "#FFFFFF"
            border.width: control.checked ? 0 : 1
            border.color: AppTheme.tokens.border
            Behavior on x { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
        }
    }
    contentItem: Text {
        textFormat: Text.PlainText
        leftPadding: control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.mirrored ? 0 : control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: AppTheme.colors.onSurface
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
