#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// A soft shadow under a rounded box, drawn as stacked rounded rectangles
// whose opacity falls off outwards. Place it behind the box with the same
// geometry; `blur` is how far the shadow spreads, `offsetY` moves it down.
// Works on every scene graph backend (no shader effects).
class SoftShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(double offsetY READ offsetY WRITE setOffsetY NOTIFY changed)

public:
    explicit SoftShadow(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& c);
    double radius() const { return radius_; }
    void setRadius(double r);
    double blur() const { return blur_; }
    void setBlur(double b);
    double offsetY() const { return offsetY_; }
    void setOffsetY(double y);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    QColor color_{0, 0, 0, 40};
    double radius_ = 12;
    double blur_ = 12;
    double offsetY_ = 4;
};

}  // namespace corvane
