import QtQuick
import QtQuick.Templates as T
import Corvane

// The theme's dialog: card colour, radius 20, bordered, title weight 700,
// centred over a dimmed window, which is out of reach while it shows.
T.Dialog {
    id: control
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    // Out of reach while another modal shows over it (see Dialogs.modals).
    enabled: !visible || !modal || Dialogs.isTopModal(control)
    onVisibleChanged: Dialogs.setModal(control, visible && modal)
    Component.onDestruction: Dialogs.setModal(control, false)
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            implicitHeaderWidth, implicitFooterWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))
    padding: 24
    topPadding: 12
    font.family: AppTheme.fontFamily

    header: AppText {
        text: control.title
        visible: control.title.length > 0
        textStyle: "title"
        font.weight: Font.Bold
        leftPadding: 24
        rightPadding: 24
        topPadding: 22
        elide: Text.ElideRight
    }
    background: Item {
        SoftShadow {
            anchors.fill: parent
            anchors.margins: -blur
            radius: 20
            blur: 28
            offsetY: 12
            color: AppTheme.alpha("#000000", AppTheme.isDark ? 0.5 : 0.18)
        }
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: AppTheme.tokens.card
            border.width: 1
            border.color: AppTheme.tokens.border
        }
    }
    T.Overlay.modal: Rectangle {
        color: AppTheme.alpha("#0B0F1A", AppTheme.isDark ? 0.6 : 0.35)
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160 }
        NumberAnimation { property: "scale"; from: 0.97; to: 1; duration: 160; easing.type: Easing.OutCubic }
    }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 } }
}
