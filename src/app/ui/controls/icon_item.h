#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// One of Google's Material icons, named as in that family ("search",
// "photo_library", "visibility_off"), drawn from its SVG at the item's size
// and tinted in `color`. `variant` picks the style: "outlined" (the default),
// "round" or "filled". An unknown name draws nothing.
// QML: AppIcon { name: "smartphone"; color: ...; width: 20 }.
class IconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppIcon)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QString variant READ variant WRITE setVariant NOTIFY variantChanged)
    Q_PROPERTY(bool available READ available NOTIFY nameChanged)

public:
    explicit IconItem(QQuickItem* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QString variant() const { return variant_; }
    void setVariant(const QString& variant);
    // Whether the icon's SVG was found.
    bool available() const;

    void paint(QPainter* painter) override;

    // The icon as an image of `size` device pixels in `color`; a null image
    // when there is no such icon. Each SVG is read once per run.
    static QImage render(const QString& name, const QString& variant, QSize size, const QColor& color);
    // The folder the SVG styles are read from.
    static QString iconDir();

Q_SIGNALS:
    void nameChanged();
    void colorChanged();
    void variantChanged();

private:
    QString name_;
    QColor color_ = Qt::black;
    QString variant_ = QStringLiteral("outlined");
    QImage cached_;  // the last rendering, reused while nothing changed
    QString cachedKey_;
};

}  // namespace corvane
