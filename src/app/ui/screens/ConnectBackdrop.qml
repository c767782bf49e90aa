import QtQuick
import Corvane

// Two large soft glows behind the connect screen: violet at the top end,
// sky blue at the bottom start; stronger in the dark theme. Takes no input.
Item {
    id: root
    enabled: false
    readonly property real strength: AppTheme.isDark ? 0.30 : 0.16

    Rectangle {
        width: 640
        height: 640
        radius: width / 2
        x: AppTheme.isRtl ? -width * 0.35 : root.width - width * 0.65
        y: -height * 0.45
        gradient: null
        color: "transparent"
        GlowDisc {
            anchors.fill: parent
            glowColor: "#7C3AED"
            strength: root.strength
        }
    }
    Rectangle {
        width: 560
        height: 560
        radius: width / 2
        x: AppTheme.isRtl ? root.width - width * 0.6 : -width * 0.4
        y: root.height - height * 0.55
        color: "transparent"
        GlowDisc {
            anchors.fill: parent
            glowColor: "#0EA5E9"
            strength: root.strength
        }
    }
}
