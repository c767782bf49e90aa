#pragma once

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// One line of text painted with a horizontal-diagonal gradient (the brand
// gradient by default); its implicit size is the text's own.
class GradientText : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY changed)
    Q_PROPERTY(QColor from READ from WRITE setFrom NOTIFY changed)
    Q_PROPERTY(QColor to READ to WRITE setTo NOTIFY changed)

public:
    explicit GradientText(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    QColor from() const { return from_; }
    void setFrom(const QColor& c);
    QColor to() const { return to_; }
    void setTo(const QColor& c);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    void relayout();

    QString text_;
    QFont font_;
    QColor from_{0x5B5BF6};
    QColor to_{0x0EA5E9};
};

}  // namespace corvane
