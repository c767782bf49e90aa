#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// A rounded box filled with a diagonal linear gradient, from `from` at the
// top left to `to` at the bottom right (the brand gradient by default).
// Painted, so it looks the same on the OpenGL and the software scene graph.
class GradientBox : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor from READ from WRITE setFrom NOTIFY changed)
    Q_PROPERTY(QColor to READ to WRITE setTo NOTIFY changed)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)

public:
    explicit GradientBox(QQuickItem* parent = nullptr);

    QColor from() const { return from_; }
    void setFrom(const QColor& c);
    QColor to() const { return to_; }
    void setTo(const QColor& c);
    double radius() const { return radius_; }
    void setRadius(double r);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    QColor from_{0x5B5BF6};
    QColor to_{0x0EA5E9};
    double radius_ = 0;
};

}  // namespace corvane
