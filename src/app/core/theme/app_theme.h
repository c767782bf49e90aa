#pragma once

#include "core/theme/app_tokens.h"
#include "core/theme/color_scheme.h"
#include "core/theme/theme_data.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class QVariantAnimation;

namespace corvane {

class SystemColorScheme;

// The application's visual language. Builds the light and dark theme for a
// language (`light`, `dark`), follows the theme mode ("system", "light",
// "dark"; system follows the desktop's preference) and the current language,
// and publishes the current colours to QML as the singleton `AppTheme`.
// A change of brightness blends every colour over `animationDuration` ms.
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY brightnessChanged)
    Q_PROPERTY(bool isRtl READ isRtl NOTIFY languageChanged)
    Q_PROPERTY(bool systemPrefersDark READ systemPrefersDark NOTIFY systemPrefersDarkChanged)
    Q_PROPERTY(corvane::ColorScheme colors READ colors NOTIFY colorsChanged)
    Q_PROPERTY(corvane::AppTokens tokens READ tokens NOTIFY colorsChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY languageChanged)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
    Q_PROPERTY(double bodyLineHeight READ bodyLineHeight NOTIFY languageChanged)
    Q_PROPERTY(int animationDuration READ animationDuration WRITE setAnimationDuration NOTIFY animationDurationChanged)
    Q_PROPERTY(QColor brandIndigo READ brandIndigo CONSTANT)
    Q_PROPERTY(QColor brandSky READ brandSky CONSTANT)
    Q_PROPERTY(QColor amber READ amber CONSTANT)

public:
    static constexpr int kDefaultAnimationDuration = 200;

    // `followSystem` = false keeps the desktop portal out (tests). Not default
    // constructible on purpose: QML must take the start-up instance (create()).
    explicit AppTheme(bool followSystem, QObject* parent = nullptr);
    ~AppTheme() override;

    static ThemeData build(bool dark, const QString& language);
    static ThemeData light(const QString& language) { return build(false, language); }
    static ThemeData dark(const QString& language) { return build(true, language); }
    // "Vazirmatn" for Persian, "Inter" otherwise.
    Q_INVOKABLE static QString fontFamilyFor(const QString& language);
    // The colour with its alpha set to `opacity` (0..1).
    Q_INVOKABLE static QColor alpha(const QColor& color, double opacity);

    QString mode() const { return mode_; }
    void setMode(const QString& mode);
    QString language() const { return language_; }
    void setLanguage(const QString& language);
    bool isDark() const { return target_.colors.dark; }
    bool isRtl() const { return language_ == QLatin1String("fa"); }
    bool systemPrefersDark() const { return systemDark_; }
    // Whether the desktop's preference has been read (always, when the
    // theme does not follow the desktop); `systemSchemeSettled()` tells
    // when it becomes so.
    bool systemSchemeKnown() const;
    // Used by tests and by the system scheme watcher.
    void setSystemPrefersDark(bool dark);

    ColorScheme colors() const { return current_.colors; }
    AppTokens tokens() const { return current_.tokens; }
    QString fontFamily() const { return target_.fontFamily; }
    QString monoFamily() const;
    double bodyLineHeight() const { return target_.bodyLineHeight; }
    int animationDuration() const { return animationDuration_; }
    void setAnimationDuration(int ms);

    static QColor brandIndigo() { return QColor(0x5B5BF6); }
    static QColor brandSky() { return QColor(0x0EA5E9); }
    static QColor amber() { return QColor(0xF59E0B); }

    static void setInstance(AppTheme* instance);
    static AppTheme* instance();
    static AppTheme* create(QQmlEngine*, QJSEngine*);

Q_SIGNALS:
    void modeChanged();
    void languageChanged();
    void brightnessChanged();
    void systemPrefersDarkChanged();
    void colorsChanged();
    void animationDurationChanged();
    void systemSchemeSettled();

private:
    bool wantsDark() const;
    void rebuild();

    QString mode_ = QStringLiteral("system");
    QString language_ = QStringLiteral("fa");
    bool systemDark_ = false;
    int animationDuration_ = kDefaultAnimationDuration;
    ThemeData target_;
    ThemeData current_;
    ThemeData from_;
    SystemColorScheme* system_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
};

}  // namespace corvane
