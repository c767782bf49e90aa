#include "ui/controls/gradient_text.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

namespace corvane {

GradientText::GradientText(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &GradientText::changed, this, [this] { update(); });
}

void GradientText::setText(const QString& text) {
    if (text != text_) {
        text_ = text;
        relayout();
        Q_EMIT changed();
    }
}

void GradientText::setFont(const QFont& font) {
    if (font != font_) {
        font_ = font;
        relayout();
        Q_EMIT changed();
    }
}

void GradientText::setFrom(const QColor& c) {
    if (c != from_) {
        from_ = c;
        Q_EMIT changed();
    }
}

void GradientText::setTo(const QColor& c) {
    if (c != to_) {
        to_ = c;
        Q_EMIT changed();
    }
}

void GradientText::relayout() {
    const QFontMetricsF metrics(font_);
    setImplicitSize(std::ceil(metrics.horizontalAdvance(text_)) + 2, std::ceil(metrics.height()));
}

void GradientText::paint(QPainter* painter) {
    const QRectF box(0, 0, width(), height());
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, from_);
    gradient.setColorAt(1, to_);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(font_);
    painter->setPen(QPen(QBrush(gradient), 1));
    painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text_);
}

}  // namespace corvane
