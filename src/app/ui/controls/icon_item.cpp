/*
 * Draws a named SVG icon, tinted, as a Qt Quick item. The setters store a value and ask for a
 * repaint; paint() builds a key from variant, name, colour and pixel size and calls render() when
 * that key differs from the last one. render() takes the parsed SVG from a process-wide table,
 * which rendererFor() fills on first use from the folder that iconDir() settles once.
 */
#include "ui/controls/icon_item.h"

#include "core/platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QQuickWindow>
#include <QResource>
#include <QSvgRenderer>

#include <memory>

namespace corvane {

namespace {

bool validName(const QString& name) {
    // Names come from our own screens, but never let one walk out of the folder.
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name) {
        // isLower() and isDigit() also accept characters of other scripts, so the limit of 127 is
        // what narrows the set to a-z, 0-9 and underscore. A name like "../x" fails at its first
        // dot.
        if (!(c.isLower() || c.isDigit() || c == u'_') || c.unicode() > 127)
            return false;
    }
    return true;
}

// The parsed SVG of each icon asked for so far (null when there is none).
QSvgRenderer* rendererFor(const QString& variant, const QString& name) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    const QString key = variant + u'/' + name;
    const auto it = renderers.constFind(key);
    if (it != renderers.constEnd())
        return it->get();
    std::shared_ptr<QSvgRenderer> renderer;
    if (validName(name) && validName(variant)) {
        QFile file(IconItem::iconDir() + u'/' + key + QStringLiteral(".svg"));
        if (file.open(QIODevice::ReadOnly)) {
            renderer = std::make_shared<QSvgRenderer>(file.readAll());
            if (!renderer->isValid())
                renderer.reset();
        }
    }
    if (!renderer && !name.isEmpty())
        qWarning("AppIcon: no icon \"%s\" in the %s style", qPrintable(name), qPrintable(variant));
    // A miss is stored too, as null, so a missing icon costs one file access and one warning per
    // run. Entries are never removed, which keeps the returned raw pointer valid.
    renderers.insert(key, renderer);
    return renderer.get();
}

}  // namespace

IconItem::IconItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(20, 20);
}

QString IconItem::iconDir() {
    static const QString dir = [] {
        // An installation carries the icons it names in one resource file
        // (packaging/install_icons.cmake); the build folder has the folder.
        const QString bundle = Paths::dataDir() + QStringLiteral("/material-icons.rcc");
        if (QFile::exists(bundle) && QResource::registerResource(bundle))
            return QStringLiteral(":/material-icons");
        const QString d = Paths::dataDir() + QStringLiteral("/material-icons");
        if (!QFile::exists(d + QStringLiteral("/outlined/search.svg")))
            qWarning("Material icons not found in %s; run scripts/setup", qPrintable(d));
        return d;
    }();
    return dir;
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

void IconItem::setVariant(const QString& variant) {
    if (variant == variant_)
        return;
    variant_ = variant;
    update();
    Q_EMIT variantChanged();
    // `available` depends on the variant too but notifies through nameChanged, so bindings to it
    // would go stale without this.
    Q_EMIT nameChanged();
}

bool IconItem::available() const { return rendererFor(variant_, name_) != nullptr; }

QImage IconItem::render(const QString& name, const QString& variant, QSize size, const QColor& color) {
    QSvgRenderer* renderer = rendererFor(variant, name);
    if (!renderer || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer->render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    // The shapes are black: keep their coverage, take the colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn multiplies the fill by the alpha already in the image: a half-covered pixel gets
    // the colour at half strength, and an empty one stays transparent.
    p.fillRect(image.rect(), color);
    return image;
}

void IconItem::paint(QPainter* painter) {
    const double side = std::min(width(), height());
    if (side <= 0)
        return;
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Device pixels keep the icon sharp: a side of 20 at ratio 1.5 renders 30 pixels. The minimum
    // of 1 covers tiny sides that would round to 0.
    const int px = std::max(1, qRound(side * dpr));
    const QString key = variant_ + u'/' + name_ + u'/' + color_.name(QColor::HexArgb) + u'/' + QString::number(px);
    if (key != cachedKey_) {
        cached_ = render(name_, variant_, QSize(px, px), color_);
        cachedKey_ = key;
    }
    if (cached_.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The square is centred in the item: in one of 30 by 20, it starts at x = 5, y = 0.
    painter->drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), cached_);
}

}  // namespace corvane
