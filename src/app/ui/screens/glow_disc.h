#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// A round glow: `glowColor` at `strength` opacity in the centre, 35 % of
// that at 55 % of the radius, fading to nothing at the edge (linear between
// the stops), centred in the item.
//
// Drawn as triangles with per-vertex colours, the material plain rectangles
// already use, so it costs no texture and no new shader on the first frame.
// The software scene graph cannot draw custom geometry; there it shows the
// same glow painted into an image.
class GlowDisc : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor glowColor READ glowColor WRITE setGlowColor NOTIFY changed)
    Q_PROPERTY(double strength READ strength WRITE setStrength NOTIFY changed)

public:
    explicit GlowDisc(QQuickItem* parent = nullptr);

    QColor glowColor() const { return glowColor_; }
    void setGlowColor(const QColor& c);
    double strength() const { return strength_; }
    void setStrength(double s);

    // The glow's opacity at a distance from the centre, as a fraction of the
    // radius (0 at the centre, 1 at the edge and beyond).
    double alphaAt(double fraction) const;

Q_SIGNALS:
    void changed();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QSGNode* updateGeometryNode(QSGNode* old);
    QSGNode* updateImageNode(QSGNode* old);

    QColor glowColor_{0x7C, 0x3A, 0xED};
    double strength_ = 0.22;
};

}  // namespace corvane
