#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// A line icon drawn with QPainter on a 24 × 24 grid, so it stays sharp at any
// size, takes any colour and renders on both the OpenGL and the software
// scene graph. QML: AppIcon { name: "phone"; color: ...; width: 20 }.
class IconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppIcon)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)

public:
    explicit IconItem(QQuickItem* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    double strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(double width);

    void paint(QPainter* painter) override;

    // The names this item can draw.
    static QStringList names();

Q_SIGNALS:
    void nameChanged();
    void colorChanged();
    void strokeWidthChanged();

private:
    QString name_;
    QColor color_ = Qt::black;
    double strokeWidth_ = 1.8;
};

}  // namespace corvane
