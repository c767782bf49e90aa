// The App's start-up sequence, run on the engine that the host created.
#include "app.h"
#include "app_entry.h"

#include "core/l10n/localization.h"
#include "core/platform/mount_registry.h"
#include "core/platform/paths.h"
#include "core/platform/quit_signals.h"
#include "core/theme/app_theme.h"
#include "providers/device_provider.h"
#include "providers/library_provider.h"
#include "providers/settings_provider.h"
#include "services/process_runner.h"
#include "services/transfer_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>

#include <clocale>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace corvane {

namespace {

// Loads the bundled Vazirmatn files of the weights the theme uses (regular,
// medium, semibold, bold, extra bold; each file costs start-up time) from
// the program's data folder; Inter comes from the system's fonts.
void loadFonts() {
    const QDir fonts(Paths::dataDir() + QStringLiteral("/fonts"));
    const QStringList weights = {QStringLiteral("Vazirmatn-Regular.ttf"), QStringLiteral("Vazirmatn-Medium.ttf"),
                                 QStringLiteral("Vazirmatn-SemiBold.ttf"), QStringLiteral("Vazirmatn-Bold.ttf"),
                                 QStringLiteral("Vazirmatn-ExtraBold.ttf")};
    const auto files = fonts.entryList(weights, QDir::Files);
    if (files.size() != weights.size())
        qWarning("Vazirmatn fonts missing in %s (found %lld of %lld); run scripts/setup", qPrintable(fonts.path()),
                 static_cast<long long>(files.size()), static_cast<long long>(weights.size()));
    for (const QString& file : files)
        QFontDatabase::addApplicationFont(fonts.filePath(file));
}

// Shows, raises and focuses the window once the theme knows whether the
// desktop prefers dark (the portal usually answers within milliseconds), or
// after kThemeWait when it does not answer, so the first frame has the right
// theme. The event loop runs meanwhile.
constexpr int kThemeWait = 300;

void showWhenThemeKnown(QQuickWindow* window, AppTheme* theme) {
    const auto show = [window] {
        if (window->isVisible())
            return;
        window->show();
        window->raise();
        window->requestActivate();
    };
    if (theme->mode() != QLatin1String("system") || theme->systemSchemeKnown()) {
        show();
        return;
    }
    QObject::connect(theme, &AppTheme::systemSchemeSettled, window, show, Qt::SingleShotConnection);
    QTimer::singleShot(kThemeWait, window, show);
}

}  // namespace

bool startApp(QQmlApplicationEngine& engine, channel::BinaryMessenger& messenger) {
    // 1. The host made the application object and the engine.
    // 2. Video player: libmpv parses numbers with the C locale.
    std::setlocale(LC_NUMERIC, "C");
#if defined(__GLIBC__)
    // Blocks of 256 KiB and more (a decoded thumbnail is 400 × 300 × 4
    // bytes) get mappings of their own, which go back to the system when
    // freed. glibc otherwise raises this threshold to the largest block freed
    // so far, and the thumbnails then fill heap arenas that are never given
    // back: 80 MB of free arena space after three flicks through the gallery.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    loadFonts();
    // A phone mount never outlives the program: unmounted when it quits,
    // also on SIGINT, SIGTERM and SIGHUP (which quit it normally). The tools
    // end first, so that an ifuse still mounting cannot mount afterwards.
    const auto unmountAll = [] {
        ProcessRunner::endAllChildren();
        MountRegistry::unmountAllNow();
    };
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, unmountAll);
    QObject::connect(QuitSignals::install(), &QuitSignals::received, QCoreApplication::instance(), [unmountAll] {
        unmountAll();
        QCoreApplication::quit();
    });

    // 3. Localization over the preferences store, which keeps the language.
    auto* store = new QSettings(&engine);
    auto* l10n = new Localization(store, QString(), &engine);
    Localization::setInstance(l10n);

    // 4. The window: the theme, the root object and Main.qml, then show and
    //    focus it. Its home (the shell) is built once the state objects exist.
    //    The saved theme mode is applied before anything is drawn, and until
    //    the first frame every theme change lands at once instead of fading
    //    in, so the window never starts light and then turns dark.
    auto* theme = new AppTheme(true, &engine);
    AppTheme::setInstance(theme);
    theme->setAnimationDuration(0);
    auto* settings = new SettingsProvider(store, &engine);
    auto* app = new CorvaneApp(l10n, theme, &engine);
    CorvaneApp::setInstance(app);
    app->setSettings(settings);
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Corvane/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return false;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window)
        return false;
    showWhenThemeKnown(window, theme);

    // 5.–8. The long-lived state objects over the preferences store (opened
    //    above); nothing runs yet.
    //    The session's delete client reaches the host over the messenger.
    auto* device = new DeviceProvider(settings, &messenger, &engine);
    auto* library = new LibraryProvider(device, settings, &engine);
    // The library shows what the import journal knows: the set looked up
    // when it opens, then each item as its journal row is written.
    QObject::connect(device->transfers(), &TransferService::importedPathsChanged, library,
                     &LibraryProvider::setImportedPaths);
    QObject::connect(device->transfers(), &TransferService::pathImported, library, &LibraryProvider::markImported);

    // 9. Publish them, and the transfer engine, to every screen.
    SettingsProvider::setInstance(settings);
    DeviceProvider::setInstance(device);
    LibraryProvider::setInstance(library);
    TransferService::setInstance(device->transfers());

    // 10.–11. Language and theme follow their sources (set up above); build
    //     the shell.
    app->showHome();

    // 12. After the first frame of the shell, start the device session
    //     (not awaited), and let the shell build its first section's screen.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, device, [device] { device->init(); }, Qt::SingleShotConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, app, [app] { app->markFirstFrameShown(); }, Qt::SingleShotConnection);
    //     Theme changes fade from now on.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, theme,
        [theme] { theme->setAnimationDuration(AppTheme::kDefaultAnimationDuration); }, Qt::SingleShotConnection);
    return true;
}

}  // namespace corvane
