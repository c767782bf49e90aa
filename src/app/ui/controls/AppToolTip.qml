import QtQuick
import QtQuick.Templates as T
import Corvane

// The theme's tooltip: surfaceAlt, radius 8, bordered, small body text.
T.ToolTip {
    id: control
    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 6
    implicitWidth: Math.min(360, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    margins: 6
    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: AppText {
        text: control.text
        textStyle: "bodySmall"
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        color: AppTheme.tokens.surfaceAlt
        radius: 8
        border.width: 1
        border.color: AppTheme.tokens.border
    }
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 } }
}
