#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// The standard colours of a theme: brand roles, the window surface and the
// text drawn on it. `hover` is the surface tint of a hovered entry.
class ColorScheme {
    Q_GADGET
    QML_VALUE_TYPE(colorScheme)
    Q_PROPERTY(bool dark MEMBER dark)
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary)
    Q_PROPERTY(QColor secondary MEMBER secondary)
    Q_PROPERTY(QColor tertiary MEMBER tertiary)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor onSurface MEMBER onSurface)
    Q_PROPERTY(QColor error MEMBER error)
    Q_PROPERTY(QColor hover MEMBER hover)
    Q_PROPERTY(QColor divider MEMBER divider)

public:
    bool dark = false;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor tertiary;
    QColor surface;
    QColor onSurface;
    QColor error;
    QColor hover;
    QColor divider;

    static ColorScheme lerp(const ColorScheme& a, const ColorScheme& b, double t);
    bool operator==(const ColorScheme&) const = default;
};

}  // namespace corvane
