/*
 * Paints a round glow that fades from the centre outwards, in one of two ways chosen by the
 * window's graphics backend. With a GPU backend it builds coloured triangles and lets the vertex
 * colours interpolate; with the software backend it paints a radial gradient into an image. Both
 * take their opacity from alphaAt() at the same stops, so the two looks agree. A property or size
 * change only requests an update, and the node is refreshed in updatePaintNode().
 */
#include "ui/screens/glow_disc.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <array>
#include <cmath>

namespace corvane {

namespace {

// Segments around the circle: at the largest glow (640 wide) a chord strays
// less than a pixel from the circle, where the glow is transparent anyway.
constexpr int kSegments = 96;

// The stops: (fraction of the radius, share of the strength).
constexpr std::array<std::pair<double, double>, 3> kStops = {{{0.0, 1.0}, {0.55, 0.35}, {1.0, 0.0}}};

}  // namespace

GlowDisc::GlowDisc(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    connect(this, &GlowDisc::changed, this, &QQuickItem::update);
}

void GlowDisc::setGlowColor(const QColor& c) {
    if (c != glowColor_) {
        glowColor_ = c;
        Q_EMIT changed();
    }
}

void GlowDisc::setStrength(double s) {
    if (!qFuzzyCompare(s, strength_)) {
        strength_ = s;
        Q_EMIT changed();
    }
}

// Interpolates linearly between the two stops around the fraction. With strength 0.8 and an opaque
// colour, 0.275 lies halfway between the stops at 0 and 0.55, giving 0.8 * 0.675 = 0.54. Strength
// is clamped to 0..1, and a fraction beyond the last stop gives 0.
double GlowDisc::alphaAt(double fraction) const {
    const double s = std::clamp(strength_, 0.0, 1.0) * glowColor_.alphaF();
    if (fraction <= 0)
        return s * kStops[0].second;
    for (size_t i = 1; i < kStops.size(); ++i) {
        if (fraction <= kStops[i].first) {
            const auto [f0, a0] = kStops[i - 1];
            const auto [f1, a1] = kStops[i];
            return s * (a0 + (a1 - a0) * (fraction - f0) / (f1 - f0));
        }
    }
    return 0;
}

void GlowDisc::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move needs no new node content, because the vertices and the image are in item
    // coordinates.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode* GlowDisc::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    if (width() <= 0 || height() <= 0 || strength_ <= 0 || glowColor_.alpha() == 0) {
        // Returning null removes the glow from the scene, and the old node is then this function's
        // to delete.
        delete old;
        return nullptr;
    }
    // A window keeps its scene graph backend for its whole life, so the
    // node from the last update is always of the kind made here.
    const QSGRendererInterface* renderer = window() ? window()->rendererInterface() : nullptr;
    // The software backend does not draw custom geometry nodes, so it needs the image route.
    const bool software = renderer && renderer->graphicsApi() == QSGRendererInterface::Software;
    return software ? updateImageNode(old) : updateGeometryNode(old);
}

QSGNode* GlowDisc::updateGeometryNode(QSGNode* old) {
    auto* node = static_cast<QSGGeometryNode*>(old);
    if (!node) {
        node = new QSGGeometryNode;
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial, true);
        // One triangle fan to the first stop ring, then a band of two
        // triangles per segment between each pair of rings.
        const int vertices = kSegments * 3 + kSegments * 6 * int(kStops.size() - 2);
        // The count must match the number of put() calls below: 96 * 3 for the fan plus 96 * 6 for
        // the single outer band, 864 in all. Adding a stop adds another 576.
        node->setGeometry(new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), vertices));
        node->geometry()->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setFlag(QSGNode::OwnsGeometry, true);
    }
    const double cx = width() / 2;
    const double cy = height() / 2;
    // The shorter side sets the radius, so a 200 by 100 item gets a circle of radius 50 in its
    // middle.
    const double r = std::min(width(), height()) / 2;
    // Premultiplied colours, as the scene graph blends them.
    const auto colorAt = [this](size_t stop) {
        // For a full red channel and alpha 0.35, both the red and alpha bytes become 89 (0.35 *
        // 255 = 89.25).
        const double a = alphaAt(kStops[stop].first);
        return std::array<uchar, 4>{uchar(std::lround(glowColor_.redF() * a * 255)),
                                    uchar(std::lround(glowColor_.greenF() * a * 255)),
                                    uchar(std::lround(glowColor_.blueF() * a * 255)), uchar(std::lround(a * 255))};
    };
    auto* v = node->geometry()->vertexDataAsColoredPoint2D();
    // Writes one vertex and moves the shared cursor on; there is no bounds check, so the loops
    // alone keep it inside the buffer.
    const auto put = [&v](double x, double y, const std::array<uchar, 4>& c) {
        (v++)->set(float(x), float(y), c[0], c[1], c[2], c[3]);
    };
    // Segment 96 comes out at the same angle as segment 0, up to rounding, so asking for s + 1
    // closes the circle without a special case.
    const auto point = [&](int segment, size_t stop) {
        const double angle = 2 * M_PI * segment / kSegments;
        const double d = r * kStops[stop].first;
        return QPointF(cx + d * std::cos(angle), cy + d * std::sin(angle));
    };
    const auto centre = colorAt(0);
    const auto first = colorAt(1);
    for (int s = 0; s < kSegments; ++s) {
        const QPointF a = point(s, 1);
        const QPointF b = point(s + 1, 1);
        put(cx, cy, centre);
        put(a.x(), a.y(), first);
        put(b.x(), b.y(), first);
    }
    // Starts at the first ring because the fan already covers the centre. With three stops it runs
    // once, from 0.55 of the radius to the edge.
    for (size_t ring = 1; ring + 1 < kStops.size(); ++ring) {
        const auto inner = colorAt(ring);
        const auto outer = colorAt(ring + 1);
        for (int s = 0; s < kSegments; ++s) {
            const QPointF i0 = point(s, ring), i1 = point(s + 1, ring);
            const QPointF o0 = point(s, ring + 1), o1 = point(s + 1, ring + 1);
            // Two triangles share the diagonal from i0 to o1 and together fill the gap between the
            // rings for this segment.
            put(i0.x(), i0.y(), inner);
            put(o0.x(), o0.y(), outer);
            put(o1.x(), o1.y(), outer);
            put(i0.x(), i0.y(), inner);
            put(o1.x(), o1.y(), outer);
            put(i1.x(), i1.y(), inner);
        }
    }
    // The vertices were rewritten in place, which the renderer notices only when the node is
    // marked dirty.
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return node;
}

QSGNode* GlowDisc::updateImageNode(QSGNode* old) {
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
        node = window()->createImageNode();
        // The node frees its texture when it is replaced or the node is deleted, which matters
        // because every update makes a new one.
        node->setOwnsTexture(true);
    }
    const qreal dpr = window()->effectiveDevicePixelRatio();
    // Sized in device pixels and rounded up: a width of 101 at a ratio of 1.5 gives 152 pixels, so
    // the glow stays sharp on scaled screens.
    QImage image(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the gradient is blended over them.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is turned into a texture.
        QPainter painter(&image);
        const QPointF centre(image.width() / 2.0, image.height() / 2.0);
        QRadialGradient gradient(centre, std::min(image.width(), image.height()) / 2.0);
        for (size_t i = 0; i < kStops.size(); ++i) {
            QColor c = glowColor_;
            // The colour is not premultiplied here, unlike the vertex colours; QPainter converts
            // it for the image format. Past the last stop the gradient continues with alpha 0, so
            // the corners stay clear.
            c.setAlphaF(float(alphaAt(kStops[i].first)));
            gradient.setColorAt(kStops[i].first, c);
        }
        painter.fillRect(image.rect(), gradient);
    }
    node->setTexture(window()->createTextureFromImage(image));
    // The rectangle is in item units, which scales the device-pixel image back to the item's size.
    node->setRect(boundingRect());
    return node;
}

}  // namespace corvane
