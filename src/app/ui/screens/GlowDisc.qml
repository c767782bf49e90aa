import QtQuick
import Corvane

// A round glow: the colour at `strength` opacity in the centre, fading to
// nothing at the edge.
Canvas {
    id: root
    property color glowColor: "#7C3AED"
    property real strength: 0.22
    onGlowColorChanged: requestPaint()
    onStrengthChanged: requestPaint()
    onWidthChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const r = Math.min(width, height) / 2
        const g = ctx.createRadialGradient(width / 2, height / 2, 0, width / 2, height / 2, r)
        g.addColorStop(0, Qt.rgba(glowColor.r, glowColor.g, glowColor.b, strength))
        g.addColorStop(0.55, Qt.rgba(glowColor.r, glowColor.g, glowColor.b, strength * 0.35))
        g.addColorStop(1, Qt.rgba(glowColor.r, glowColor.g, glowColor.b, 0))
        ctx.fillStyle = g
        ctx.fillRect(0, 0, width, height)
    }
}
