/*
 * Turns the mode, the desktop's preference and the language into a target theme and moves the
 * published colours towards it. The setters for these store their input and call rebuild(), which
 * replaces target_ and starts a blend only when the brightness changed. During a blend current_
 * runs from from_ to target_; colours and tokens are read from current_, while isDark and the font
 * are read from target_ and so switch at once.
 */
#include "core/theme/app_theme.h"

#include "core/theme/system_color_scheme.h"

#include <QFontDatabase>
#include <QJSEngine>
#include <QVariantAnimation>

#include <algorithm>

namespace corvane {

namespace {
// Becomes null by itself when the instance is destroyed, so instance() never returns a dangling
// pointer.
QPointer<AppTheme> g_instance;
}

AppTheme::AppTheme(bool followSystem, QObject* parent) : QObject(parent) {
    if (followSystem) {
        system_ = new SystemColorScheme(this);
        connect(system_, &SystemColorScheme::changed, this,
                [this] { setSystemPrefersDark(system_->prefersDark()); });
        connect(system_, &SystemColorScheme::known, this, &AppTheme::systemSchemeSettled);
    }
    // Runs from 0 to 1; the eased value is the blend fraction handed to both lerp functions.
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        current_.colors = ColorScheme::lerp(from_.colors, target_.colors, t);
        current_.tokens = AppTokens::lerp(from_.tokens, target_.tokens, t);
        Q_EMIT colorsChanged();
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        // The steps above blend only colours and tokens; this copy also brings over the font and
        // line height of the target.
        current_ = target_;
        Q_EMIT colorsChanged();
    });
    target_ = current_ = build(false, language_);
}

AppTheme::~AppTheme() = default;

ThemeData AppTheme::build(bool dark, const QString& language) {
    ThemeData t;
    t.tokens = dark ? AppTokens::dark() : AppTokens::light();
    ColorScheme& c = t.colors;
    c.dark = dark;
    c.primary = brandIndigo();
    c.onPrimary = QColor(Qt::white);
    c.secondary = brandSky();
    c.tertiary = QColor(0x7C3AED);
    c.surface = dark ? QColor(0x0B0F1A) : QColor(0xF4F6FB);
    c.onSurface = dark ? QColor(0xE7EAF3) : QColor(0x141A2E);
    // Error and divider are taken from the tokens, so the tokens must be chosen before this point.
    c.error = t.tokens.danger;
    c.hover = dark ? QColor(0x1A2235) : QColor(0xEEF1F8);
    c.divider = t.tokens.border;
    t.fontFamily = fontFamilyFor(language);
    t.bodyLineHeight = language == QLatin1String("fa") ? 1.55 : 1.35;
    return t;
}

QString AppTheme::fontFamilyFor(const QString& language) {
    return language == QLatin1String("fa") ? QStringLiteral("Vazirmatn") : QStringLiteral("Inter");
}

QColor AppTheme::alpha(const QColor& color, double opacity) {
    QColor c = color;
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QString AppTheme::monoFamily() const {
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Menlo"))
                                      ? QStringLiteral("Menlo")
                                      : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return family;
}

void AppTheme::setMode(const QString& mode) {
    // Unknown names become "system" before the comparison, so setting "blue" while the mode is
    // "system" changes nothing and emits nothing.
    const QString m = (mode == QLatin1String("light") || mode == QLatin1String("dark")) ? mode
                                                                                        : QStringLiteral("system");
    if (m == mode_)
        return;
    mode_ = m;
    Q_EMIT modeChanged();
    rebuild();
}

void AppTheme::setLanguage(const QString& language) {
    if (language == language_)
        return;
    language_ = language;
    // The rebuild comes before the signal: font family and line height notify through
    // languageChanged and read target_, so QML would otherwise fetch the old values.
    rebuild();
    Q_EMIT languageChanged();
}

void AppTheme::setSystemPrefersDark(bool dark) {
    if (dark == systemDark_)
        return;
    systemDark_ = dark;
    Q_EMIT systemPrefersDarkChanged();
    rebuild();
}

void AppTheme::setAnimationDuration(int ms) {
    if (ms == animationDuration_)
        return;
    animationDuration_ = ms;
    Q_EMIT animationDurationChanged();
}

bool AppTheme::systemSchemeKnown() const { return !system_ || system_->isKnown(); }

bool AppTheme::wantsDark() const {
    if (mode_ == QLatin1String("dark"))
        return true;
    if (mode_ == QLatin1String("light"))
        return false;
    return systemDark_;
}

void AppTheme::rebuild() {
    const ThemeData next = build(wantsDark(), language_);
    // Compared with target_, not current_, so a switch back in the middle of a blend counts as a
    // change.
    const bool brightness = next.colors.dark != target_.colors.dark;
    target_ = next;
    if (!brightness) {
        // Same colours; only the font or line height may differ.
        current_.fontFamily = next.fontFamily;
        current_.bodyLineHeight = next.bodyLineHeight;
        return;
    }
    animation_->stop();
    // The blend starts from what is on screen: going back to light halfway to dark starts at the
    // half-mixed colours, without a jump.
    from_ = current_;
    Q_EMIT brightnessChanged();
    if (animationDuration_ <= 0) {
        current_ = target_;
        Q_EMIT colorsChanged();
        return;
    }
    animation_->setDuration(animationDuration_);
    animation_->start();
}

void AppTheme::setInstance(AppTheme* instance) { g_instance = instance; }

AppTheme* AppTheme::instance() { return g_instance; }

AppTheme* AppTheme::create(QQmlEngine*, QJSEngine*) {
    if (!g_instance)
        g_instance = new AppTheme(false);
    // The instance belongs to C++; without this the QML engine could take ownership of it and
    // delete it.
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

}  // namespace corvane
