// The App's start-up sequence, run on the engine that the host created.
#include "app_entry.h"

#include "core/l10n/localization.h"
#include "providers/settings_provider.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>

#include <clocale>

namespace corvane {

namespace {

// Loads the bundled Vazirmatn files; Inter comes from the system's fonts.
void loadFonts() {
    const QStringList dirs = {QStringLiteral(CORVANE_FONT_DIR),
                              QCoreApplication::applicationDirPath() + QStringLiteral("/../share/corvane/fonts")};
    for (const QString& dir : dirs) {
        const QDir fonts(dir);
        const auto files = fonts.entryList({QStringLiteral("Vazirmatn-*.ttf")}, QDir::Files);
        for (const QString& file : files)
            QFontDatabase::addApplicationFont(fonts.filePath(file));
        if (!files.isEmpty())
            return;
    }
}

}  // namespace

bool startApp(QQmlApplicationEngine& engine, channel::BinaryMessenger& messenger) {
    Q_UNUSED(messenger);
    // libmpv parses numbers with the C locale.
    std::setlocale(LC_NUMERIC, "C");
    loadFonts();

    auto* store = new QSettings(&engine);
    auto* l10n = new Localization(store, QString(), &engine);
    Localization::setInstance(l10n);
    SettingsProvider::setInstance(new SettingsProvider(store, &engine));

    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Corvane/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return false;
    if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst())) {
        window->show();
        window->raise();
        window->requestActivate();
    }
    return true;
}

}  // namespace corvane
