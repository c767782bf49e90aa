/*
 * Feeds the theme from two sources, the language and the settings store: each is applied once when
 * attached and again whenever it signals a change. The two window flags only ever go from false to
 * true, so each notifies QML at most once.
 */
#include "app.h"

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "providers/settings_provider.h"

#include <QJSEngine>

namespace corvane {

namespace {
// Turns null when the object is destroyed, so instance() never returns a dangling pointer.
QPointer<CorvaneApp> g_instance;
}

CorvaneApp::CorvaneApp(Localization* l10n, AppTheme* theme, QObject* parent)
    : QObject(parent), l10n_(l10n), theme_(theme) {
    if (l10n_)
        connect(l10n_, &Localization::languageChanged, this, &CorvaneApp::applyLanguage);
    // The signal reports only later changes, so the language already in force is applied here.
    applyLanguage();
}

void CorvaneApp::setSettings(SettingsProvider* settings) {
    // Without this, a replaced store would still drive the theme, and setting the same store twice
    // would connect it twice.
    if (settings_)
        disconnect(settings_, nullptr, this, nullptr);
    settings_ = settings;
    if (settings_) {
        connect(settings_, &SettingsProvider::changed, this, &CorvaneApp::applyThemeMode);
        connect(settings_, &SettingsProvider::writeFailed, this, &CorvaneApp::settingsWriteFailed);
    }
    applyThemeMode();
}

void CorvaneApp::showHome() {
    if (homeReady_)
        return;
    homeReady_ = true;
    Q_EMIT homeReadyChanged();
}

void CorvaneApp::markFirstFrameShown() {
    if (firstFrameShown_)
        return;
    firstFrameShown_ = true;
    Q_EMIT firstFrameShownChanged();
}

void CorvaneApp::applyThemeMode() {
    if (theme_ && settings_)
        theme_->setMode(SettingsProvider::themeModeName(settings_->themeMode()));
}

void CorvaneApp::applyLanguage() {
    if (theme_ && l10n_)
        theme_->setLanguage(l10n_->language());
}

void CorvaneApp::setInstance(CorvaneApp* instance) { g_instance = instance; }

CorvaneApp* CorvaneApp::instance() { return g_instance; }

CorvaneApp* CorvaneApp::create(QQmlEngine*, QJSEngine*) {
    // Keeps the QML engine from deleting an object that C++ owns.
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

}  // namespace corvane
