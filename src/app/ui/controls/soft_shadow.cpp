#include "ui/controls/soft_shadow.h"

#include <QPainter>

#include <cmath>

namespace corvane {

SoftShadow::SoftShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // The shadow spills outside the item's own rectangle.
    setFlag(ItemHasContents);
    connect(this, &SoftShadow::changed, this, [this] { update(); });
}

void SoftShadow::setColor(const QColor& c) {
    if (c != color_) {
        color_ = c;
        Q_EMIT changed();
    }
}

void SoftShadow::setRadius(double r) {
    if (!qFuzzyCompare(r, radius_)) {
        radius_ = r;
        Q_EMIT changed();
    }
}

void SoftShadow::setBlur(double b) {
    if (!qFuzzyCompare(b, blur_)) {
        blur_ = b;
        Q_EMIT changed();
    }
}

void SoftShadow::setOffsetY(double y) {
    if (!qFuzzyCompare(y, offsetY_)) {
        offsetY_ = y;
        Q_EMIT changed();
    }
}

void SoftShadow::paint(QPainter* painter) {
    // The item is larger than the box by `blur` on every side (see the QML
    // users: they anchor it with negative margins), so the box sits inset.
    const QRectF box = QRectF(0, 0, width(), height()).adjusted(blur_, blur_ + offsetY_, -blur_, -blur_ + offsetY_);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const int steps = std::max(1, int(std::ceil(blur_ / 1.5)));
    // Each layer adds a little alpha; inner layers overlap more, so the
    // result falls off smoothly from the box's edge outwards.
    const double layerAlpha = color_.alphaF() * 2.2 / steps;
    for (int i = steps; i >= 0; --i) {
        const double grow = blur_ * i / steps;
        QColor c = color_;
        c.setAlphaF(std::min(1.0, layerAlpha * (1.0 - double(i) / (steps + 1))));
        painter->setBrush(c);
        const QRectF r = box.adjusted(-grow, -grow, grow, grow);
        const double rr = radius_ + grow;
        painter->drawRoundedRect(r, rr, rr);
    }
}

}  // namespace corvane
