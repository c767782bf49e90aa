#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// The nine colours of the design that the colour scheme does not carry:
// surfaces, border, muted text and the three status colours. All opaque.
class AppTokens {
    Q_GADGET
    QML_VALUE_TYPE(appTokens)
    Q_PROPERTY(QColor sidebar MEMBER sidebar)
    Q_PROPERTY(QColor card MEMBER card)
    Q_PROPERTY(QColor surfaceAlt MEMBER surfaceAlt)
    Q_PROPERTY(QColor border MEMBER border)
    Q_PROPERTY(QColor textMuted MEMBER textMuted)
    Q_PROPERTY(QColor textFaint MEMBER textFaint)
    Q_PROPERTY(QColor success MEMBER success)
    Q_PROPERTY(QColor warning MEMBER warning)
    Q_PROPERTY(QColor danger MEMBER danger)

public:
    QColor sidebar;
    QColor card;
    QColor surfaceAlt;
    QColor border;
    QColor textMuted;
    QColor textFaint;
    QColor success;
    QColor warning;
    QColor danger;

    static AppTokens dark();
    static AppTokens light();
    // Each colour moved the fraction t (0..1) of the way from a to b.
    static AppTokens lerp(const AppTokens& a, const AppTokens& b, double t);

    bool operator==(const AppTokens&) const = default;
};

// Linear blend of two colours in RGB, alpha included.
QColor lerpColor(const QColor& a, const QColor& b, double t);

}  // namespace corvane
