import QtQuick
import QtQuick.Templates as T
import Corvane

// The theme's popup menu: card colour, radius 14, bordered; holds AppMenuItems.
T.Menu {
    id: control
    implicitWidth: Math.max(200, contentWidth + leftPadding + rightPadding)
    implicitHeight: contentHeight + topPadding + bottomPadding
    padding: 6
    margins: 8
    font.family: AppTheme.fontFamily
    delegate: AppMenuItem {}

    contentItem: ListView {
        implicitHeight: contentHeight
        model: control.contentModel
        interactive: Window.window ? contentHeight + control.topPadding + control.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: control.currentIndex
    }
    background: Item {
        SoftShadow {
            anchors.fill: parent
            anchors.margins: -blur
            radius: 14
            blur: 18
            offsetY: 8
            color: AppTheme.alpha("#000000", AppTheme.isDark ? 0.45 : 0.14)
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: AppTheme.tokens.card
            border.width: 1
            border.color: AppTheme.tokens.border
        }
    }
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 } }
}
