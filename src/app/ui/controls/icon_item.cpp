#include "ui/controls/icon_item.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>
#include <map>

namespace corvane {

namespace {

using Draw = std::function<void(QPainter&)>;

QPainterPath rounded(double x1, double y1, double x2, double y2, double r) {
    QPainterPath p;
    p.addRoundedRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)), r, r);
    return p;
}

QPainterPath circle(double cx, double cy, double r) {
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

void line(QPainter& p, double x1, double y1, double x2, double y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); }

void polyline(QPainter& p, std::initializer_list<QPointF> pts) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : pts) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    p.drawPath(path);
}

void dot(QPainter& p, double cx, double cy, double r) {
    p.save();
    p.setBrush(p.pen().color());
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(cx, cy), r, r);
    p.restore();
}

void rays(QPainter& p, int count, double r1, double r2, double offsetDeg) {
    for (int i = 0; i < count; ++i) {
        const double a = qDegreesToRadians(offsetDeg + i * 360.0 / count);
        line(p, 12 + r1 * std::cos(a), 12 + r1 * std::sin(a), 12 + r2 * std::cos(a), 12 + r2 * std::sin(a));
    }
}

const std::map<QString, Draw>& icons() {
    static const std::map<QString, Draw> table = {
        {QStringLiteral("phone"),
         [](QPainter& p) {
             p.drawPath(rounded(6.5, 2.5, 17.5, 21.5, 3));
             line(p, 10.5, 18.3, 13.5, 18.3);
         }},
        {QStringLiteral("photos"),
         [](QPainter& p) {
             p.drawPath(rounded(3, 4, 21, 20, 3.5));
             p.drawPath(circle(9, 9.8, 1.8));
             polyline(p, {{3.5, 17.5}, {9, 12.8}, {13, 16.3}, {15.8, 13.8}, {20.5, 17.8}});
         }},
        {QStringLiteral("videos"),
         [](QPainter& p) {
             p.drawPath(rounded(2.5, 6, 16, 18, 3));
             polyline(p, {{16, 10.5}, {21.5, 7.5}, {21.5, 16.5}, {16, 13.5}});
         }},
        {QStringLiteral("heart"),
         [](QPainter& p) {
             QPainterPath h;
             h.moveTo(12, 20.2);
             h.cubicTo(4.2, 15.2, 2.4, 10.8, 4.3, 7.3);
             h.cubicTo(6.2, 4.0, 10.4, 4.0, 12, 7.4);
             h.cubicTo(13.6, 4.0, 17.8, 4.0, 19.7, 7.3);
             h.cubicTo(21.6, 10.8, 19.8, 15.2, 12, 20.2);
             h.closeSubpath();
             p.drawPath(h);
         }},
        {QStringLiteral("eye"),
         [](QPainter& p) {
             QPainterPath e;
             e.moveTo(2.5, 12);
             e.cubicTo(5, 7, 8.8, 5, 12, 5);
             e.cubicTo(15.2, 5, 19, 7, 21.5, 12);
             e.cubicTo(19, 17, 15.2, 19, 12, 19);
             e.cubicTo(8.8, 19, 5, 17, 2.5, 12);
             p.drawPath(e);
             p.drawPath(circle(12, 12, 3));
         }},
        {QStringLiteral("eyeOff"),
         [](QPainter& p) {
             QPainterPath e;
             e.moveTo(2.5, 12);
             e.cubicTo(5, 7, 8.8, 5, 12, 5);
             e.cubicTo(15.2, 5, 19, 7, 21.5, 12);
             e.cubicTo(19, 17, 15.2, 19, 12, 19);
             e.cubicTo(8.8, 19, 5, 17, 2.5, 12);
             p.drawPath(e);
             p.drawPath(circle(12, 12, 3));
             line(p, 4, 3.5, 20, 20.5);
         }},
        {QStringLiteral("albums"),
         [](QPainter& p) {
             p.drawPath(rounded(3, 7.5, 17, 21, 3));
             QPainterPath back;
             back.moveTo(7, 3.5);
             back.lineTo(18, 3.5);
             back.quadTo(21, 3.5, 21, 6.5);
             back.lineTo(21, 17);
             p.drawPath(back);
         }},
        {QStringLiteral("transfers"),
         [](QPainter& p) {
             line(p, 12, 3.5, 12, 14.5);
             polyline(p, {{7.5, 10}, {12, 14.5}, {16.5, 10}});
             QPainterPath tray;
             tray.moveTo(4, 14.5);
             tray.lineTo(4, 18.5);
             tray.quadTo(4, 20.5, 6, 20.5);
             tray.lineTo(18, 20.5);
             tray.quadTo(20, 20.5, 20, 18.5);
             tray.lineTo(20, 14.5);
             p.drawPath(tray);
         }},
        {QStringLiteral("settings"),
         [](QPainter& p) {
             p.drawPath(circle(12, 12, 3));
             p.drawPath(circle(12, 12, 6.8));
             QPen pen = p.pen();
             pen.setWidthF(pen.widthF() * 1.6);
             p.save();
             p.setPen(pen);
             rays(p, 8, 7.4, 9.6, 0);
             p.restore();
         }},
        {QStringLiteral("info"),
         [](QPainter& p) {
             p.drawPath(circle(12, 12, 9.5));
             line(p, 12, 11, 12, 16.5);
             dot(p, 12, 7.8, 1.15);
         }},
        {QStringLiteral("translate"),
         [](QPainter& p) {
             p.drawPath(circle(12, 12, 9.5));
             QPainterPath meridian;
             meridian.addEllipse(QPointF(12, 12), 4.2, 9.5);
             p.drawPath(meridian);
             line(p, 2.5, 12, 21.5, 12);
         }},
        {QStringLiteral("sun"),
         [](QPainter& p) {
             p.drawPath(circle(12, 12, 4));
             rays(p, 8, 7, 9.5, 0);
         }},
        {QStringLiteral("moon"),
         [](QPainter& p) {
             p.drawPath(circle(11.5, 12.5, 8.5).subtracted(circle(16.5, 7.5, 6.5)));
         }},
        {QStringLiteral("check"),
         [](QPainter& p) {
             p.drawPath(circle(12, 12, 9.5));
             polyline(p, {{8, 12.4}, {11, 15.3}, {16.4, 9.3}});
         }},
        {QStringLiteral("error"),
         [](QPainter& p) {
             p.drawPath(circle(12, 12, 9.5));
             line(p, 12, 7.5, 12, 13);
             dot(p, 12, 16.4, 1.15);
         }},
        {QStringLiteral("warning"),
         [](QPainter& p) {
             QPainterPath t;
             t.moveTo(12, 3.5);
             t.lineTo(21.5, 20);
             t.lineTo(2.5, 20);
             t.closeSubpath();
             p.drawPath(t);
             line(p, 12, 9.5, 12, 14);
             dot(p, 12, 16.9, 1.05);
         }},
        {QStringLiteral("close"),
         [](QPainter& p) {
             line(p, 6, 6, 18, 18);
             line(p, 18, 6, 6, 18);
         }},
        {QStringLiteral("plus"),
         [](QPainter& p) {
             line(p, 12, 5, 12, 19);
             line(p, 5, 12, 19, 12);
         }},
        {QStringLiteral("refresh"),
         [](QPainter& p) {
             QPainterPath arc;
             arc.arcMoveTo(QRectF(4, 4, 16, 16), 40);
             arc.arcTo(QRectF(4, 4, 16, 16), 40, 290);
             p.drawPath(arc);
             polyline(p, {{18.2, 2.8}, {18.2, 6.9}, {14.1, 6.9}});
         }},
        {QStringLiteral("folder"),
         [](QPainter& p) {
             QPainterPath f;
             f.moveTo(3, 7);
             f.quadTo(3, 5, 5, 5);
             f.lineTo(9.5, 5);
             f.lineTo(11.5, 7);
             f.lineTo(19, 7);
             f.quadTo(21, 7, 21, 9);
             f.lineTo(21, 18);
             f.quadTo(21, 20, 19, 20);
             f.lineTo(5, 20);
             f.quadTo(3, 20, 3, 18);
             f.closeSubpath();
             p.drawPath(f);
         }},
        {QStringLiteral("search"),
         [](QPainter& p) {
             p.drawPath(circle(10.5, 10.5, 6.5));
             line(p, 15.3, 15.3, 20.5, 20.5);
         }},
        {QStringLiteral("lock"),
         [](QPainter& p) {
             p.drawPath(rounded(5, 10.5, 19, 21, 2.5));
             QPainterPath s;
             s.moveTo(8, 10.5);
             s.lineTo(8, 7.5);
             s.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
             s.lineTo(16, 10.5);
             p.drawPath(s);
         }},
        {QStringLiteral("lockOpen"),
         [](QPainter& p) {
             p.drawPath(rounded(5, 10.5, 19, 21, 2.5));
             QPainterPath s;
             s.moveTo(8, 10.5);
             s.lineTo(8, 7.5);
             s.arcTo(QRectF(8, 3.5, 8, 8), 180, -150);
             p.drawPath(s);
         }},
        {QStringLiteral("usb"),
         [](QPainter& p) {
             line(p, 12, 3, 12, 19);
             polyline(p, {{9.5, 5.5}, {12, 3}, {14.5, 5.5}});
             polyline(p, {{12, 14}, {7, 11}, {7, 8.5}});
             polyline(p, {{12, 12}, {17, 9}, {17, 7}});
             p.drawPath(circle(12, 19.5, 1.8));
             p.drawRect(QRectF(15.8, 5, 2.4, 2));
             p.drawPath(circle(7, 7.5, 1.1));
         }},
        {QStringLiteral("usbOff"),
         [](QPainter& p) {
             line(p, 12, 3, 12, 17.5);
             polyline(p, {{9.5, 5.5}, {12, 3}, {14.5, 5.5}});
             polyline(p, {{12, 14}, {7, 11}, {7, 8.5}});
             p.drawPath(circle(12, 19.5, 1.8));
             line(p, 4, 4, 20, 20);
         }},
        {QStringLiteral("arrowForward"),
         [](QPainter& p) {
             line(p, 4.5, 12, 19, 12);
             polyline(p, {{13, 6}, {19, 12}, {13, 18}});
         }},
        {QStringLiteral("library"),
         [](QPainter& p) {
             p.drawPath(rounded(7, 3, 21, 17, 2.5));
             polyline(p, {{3, 7}, {3, 19}, {5, 21}, {17, 21}});
             polyline(p, {{7.5, 14.5}, {11.5, 10.5}, {14, 13}, {16, 11}, {20.5, 15}});
         }},
        {QStringLiteral("shield"),
         [](QPainter& p) {
             QPainterPath s;
             s.moveTo(12, 2.5);
             s.lineTo(19.5, 5.5);
             s.lineTo(19.5, 11);
             s.cubicTo(19.5, 16, 16, 19.5, 12, 21.5);
             s.cubicTo(8, 19.5, 4.5, 16, 4.5, 11);
             s.lineTo(4.5, 5.5);
             s.closeSubpath();
             p.drawPath(s);
             polyline(p, {{8.5, 12}, {11, 14.5}, {15.8, 9.5}});
         }},
        {QStringLiteral("filter"),
         [](QPainter& p) {
             line(p, 4, 7, 20, 7);
             line(p, 7, 12, 17, 12);
             line(p, 10, 17, 14, 17);
         }},
        {QStringLiteral("downloadDone"),
         [](QPainter& p) {
             polyline(p, {{5, 11}, {10, 16}, {19.5, 6.5}});
             line(p, 5, 20.5, 19, 20.5);
         }},
        {QStringLiteral("cancel"),
         [](QPainter& p) {
             p.drawPath(circle(12, 12, 9.5));
             line(p, 8.8, 8.8, 15.2, 15.2);
             line(p, 15.2, 8.8, 8.8, 15.2);
         }},
        {QStringLiteral("copy"),
         [](QPainter& p) {
             p.drawPath(rounded(8.5, 8.5, 20.5, 20.5, 2.5));
             polyline(p, {{15.5, 8.5}, {15.5, 5.5}, {13.5, 3.5}, {5.5, 3.5}, {3.5, 5.5}, {3.5, 13.5}, {5.5, 15.5}, {8.5, 15.5}});
         }},
        {QStringLiteral("terminal"),
         [](QPainter& p) {
             p.drawPath(rounded(2.5, 4, 21.5, 20, 3));
             polyline(p, {{6.5, 9}, {9.5, 12}, {6.5, 15}});
             line(p, 12, 15.5, 17, 15.5);
         }},
        {QStringLiteral("trash"),
         [](QPainter& p) {
             line(p, 4, 6.5, 20, 6.5);
             polyline(p, {{9.5, 6.5}, {9.5, 4}, {14.5, 4}, {14.5, 6.5}});
             QPainterPath b;
             b.moveTo(6, 6.5);
             b.lineTo(7, 19.5);
             b.quadTo(7.2, 21, 8.7, 21);
             b.lineTo(15.3, 21);
             b.quadTo(16.8, 21, 17, 19.5);
             b.lineTo(18, 6.5);
             p.drawPath(b);
         }},
        {QStringLiteral("chevronRight"), [](QPainter& p) { polyline(p, {{9.5, 5.5}, {16, 12}, {9.5, 18.5}}); }},
        {QStringLiteral("chevronLeft"), [](QPainter& p) { polyline(p, {{14.5, 5.5}, {8, 12}, {14.5, 18.5}}); }},
        {QStringLiteral("chevronDown"), [](QPainter& p) { polyline(p, {{5.5, 9.5}, {12, 16}, {18.5, 9.5}}); }},
        {QStringLiteral("sparkle"),
         [](QPainter& p) {
             QPainterPath s;
             s.moveTo(12, 3);
             s.quadTo(13, 11, 21, 12);
             s.quadTo(13, 13, 12, 21);
             s.quadTo(11, 13, 3, 12);
             s.quadTo(11, 11, 12, 3);
             p.drawPath(s);
         }},
    };
    return table;
}

}  // namespace

IconItem::IconItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(20, 20);
}

void IconItem::setName(const QString& name) {
    if (name == name_)
        return;
    name_ = name;
    update();
    Q_EMIT nameChanged();
}

void IconItem::setColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    update();
    Q_EMIT colorChanged();
}

void IconItem::setStrokeWidth(double width) {
    if (qFuzzyCompare(width, strokeWidth_))
        return;
    strokeWidth_ = width;
    update();
    Q_EMIT strokeWidthChanged();
}

QStringList IconItem::names() {
    QStringList out;
    for (const auto& [name, draw] : icons())
        out << name;
    return out;
}

void IconItem::paint(QPainter* painter) {
    const auto it = icons().find(name_);
    if (it == icons().end())
        return;
    const double side = std::min(width(), height());
    if (side <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 24.0, side / 24.0);
    QPen pen(color_, strokeWidth_);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    it->second(*painter);
}

}  // namespace corvane
