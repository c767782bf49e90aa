#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace corvane {

class AppTheme;
class Localization;
class SettingsProvider;

// The root application object: applies the theme mode from the settings
// store and the current language to the theme (and keeps them applied), and
// tells the window when its home, the shell, may be built, when the window
// has shown its first frame and when a settings write failed. QML reaches it
// as the singleton `CorvaneApp`; the window itself is Main.qml.
class CorvaneApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(bool homeReady READ homeReady NOTIFY homeReadyChanged)
    Q_PROPERTY(bool firstFrameShown READ firstFrameShown NOTIFY firstFrameShownChanged)

public:
    CorvaneApp(Localization* l10n, AppTheme* theme, QObject* parent = nullptr);

    static QString title() { return QStringLiteral("Corvane"); }
    // The build's version: the project version CMake was given.
    static QString version() { return QStringLiteral(CORVANE_VERSION); }
    bool homeReady() const { return homeReady_; }
    bool firstFrameShown() const { return firstFrameShown_; }

    // Follows the store's theme mode from now on.
    void setSettings(SettingsProvider* settings);
    // Lets the window build the shell (after the state objects are published).
    void showHome();
    // The window has swapped its first frame: the shell builds its first
    // section's screen only now, so that the window appears without waiting
    // for it.
    void markFirstFrameShown();

    static void setInstance(CorvaneApp* instance);
    static CorvaneApp* instance();
    static CorvaneApp* create(QQmlEngine*, QJSEngine*);

Q_SIGNALS:
    void homeReadyChanged();
    void firstFrameShownChanged();
    // A write to the settings store failed; the window shows a toast.
    void settingsWriteFailed();

private:
    void applyThemeMode();
    void applyLanguage();

    QPointer<Localization> l10n_;
    QPointer<AppTheme> theme_;
    QPointer<SettingsProvider> settings_;
    bool homeReady_ = false;
    bool firstFrameShown_ = false;
};

}  // namespace corvane
