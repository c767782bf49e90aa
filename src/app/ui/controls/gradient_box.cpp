#include "ui/controls/gradient_box.h"

#include <QLinearGradient>
#include <QPainter>

namespace corvane {

GradientBox::GradientBox(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &GradientBox::changed, this, [this] { update(); });
}

void GradientBox::setFrom(const QColor& c) {
    if (c != from_) {
        from_ = c;
        Q_EMIT changed();
    }
}

void GradientBox::setTo(const QColor& c) {
    if (c != to_) {
        to_ = c;
        Q_EMIT changed();
    }
}

void GradientBox::setRadius(double r) {
    if (!qFuzzyCompare(r, radius_)) {
        radius_ = r;
        Q_EMIT changed();
    }
}

void GradientBox::paint(QPainter* painter) {
    const QRectF box(0, 0, width(), height());
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, from_);
    gradient.setColorAt(1, to_);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    const double r = std::min(radius_, std::min(width(), height()) / 2);
    painter->drawRoundedRect(box, r, r);
}

}  // namespace corvane
