// library --bin-dir D [--db]: opens the first phone the tools in D show,
// optionally reads its Photos database straight from the phone, and prints
// the library view's counts.
#include "core/platform/scratch_dir.h"
#include "event_wait.h"
#include "providers/device_provider.h"
#include "providers/library_provider.h"
#include "providers/settings_provider.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStringList>

#include <cstdio>
#include <functional>

#include <qcorotask.h>

namespace {

using namespace corvane;

// Drives the device and library providers as the program would, but without a window, and prints
// the library's counts as one JSON line. The steps depend on each other: the tool folder is set,
// the device is brought to paired, the library is opened to ready, and the database read is
// finished or stopped before anything is counted. Each step starts a task and turns the event loop
// until its flag or state is reached. A device that misses a stage ends the run with an error
// line.
void print(const QJsonObject& object) {
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

using probe::run;
using probe::spin;

// Changes the library's scope and leaves it changed. The calls in the braced list below run in
// written order, so each count belongs to its own scope.
int visibleCount(LibraryProvider& library, LibraryScope scope) {
    library.setScope(scope);
    return int(library.visible().size());
}

}  // namespace

int cmdLibrary(const QStringList& args) {
    QString binDir;
    bool loadDb = false;
    // An unknown argument, or --bin-dir with no value after it, empties binDir and moves i to the
    // end; the check after the loop then prints the usage.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--bin-dir") && i + 1 < args.size())
            binDir = args[++i];
        else if (args[i] == QLatin1String("--db"))
            loadDb = true;
        else
            binDir.clear(), i = int(args.size());
    }
    if (binDir.isEmpty()) {
        std::fputs("usage: corvane-probe library --bin-dir DIR [--db]\n", stderr);
        return 2;
    }
    corvane::ScratchDir scratch;
    QSettings store(scratch.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    SettingsProvider settings(&store);
    bool done = false;
    run(settings.setCustomBinDir(binDir), &done);
    spin([&] { return done; }, 10000);

    DeviceProvider device(&settings);
    LibraryProvider library(&device, &settings);
    // The flag is shared by the steps and must be cleared before each one, or spin would see the
    // old true and return at once.
    done = false;
    run(device.init(), &done);
    const bool paired = spin([&] { return done && device.stage() == ConnectionStage::paired; }, 60000);
    if (!paired) {
        print({{QStringLiteral("error"), QStringLiteral("no paired phone: ") + device.stageName()}});
        return 1;
    }
    done = false;
    run(device.openLibrary(), &done);
    spin([&] { return done; }, 120000);
    // The stage decides, not the wait's result, so a timeout and a failed opening both end here.
    if (device.stage() != ConnectionStage::ready) {
        print({{QStringLiteral("error"), device.errorText().isEmpty() ? device.stageName() : device.errorText()}});
        return 1;
    }
    // Opening starts the direct read by itself; without --db it is stopped.
    if (!loadDb)
        device.cancelDbLoad();
    spin([&] { return !device.dbLoad().busy(); }, 120000);
    // If the read that opening started has left no database, --db asks for it once more
    // explicitly.
    if (loadDb && !device.photoDb()) {
        done = false;
        run(device.loadPhotoDatabaseFromDevice(), &done);
        spin([&] { return done; }, 120000);
    }

    library.setScope(LibraryScope::all);
    const QJsonObject visible{
        {QStringLiteral("all"), visibleCount(library, LibraryScope::all)},
        {QStringLiteral("videos"), visibleCount(library, LibraryScope::videos)},
        {QStringLiteral("favorites"), visibleCount(library, LibraryScope::favorites)},
        {QStringLiteral("hidden"), visibleCount(library, LibraryScope::hidden)},
    };
    print({
        {QStringLiteral("totalCount"), library.totalCount()},
        {QStringLiteral("videoCount"), library.videoCount()},
        {QStringLiteral("favoriteCount"), library.favoriteCount()},
        {QStringLiteral("hiddenCount"), library.hiddenCount()},
        {QStringLiteral("albumsWithItems"), library.albumsWithItemsCount()},
        {QStringLiteral("missingFiles"), device.missingFiles()},
        {QStringLiteral("visible"), visible},
        {QStringLiteral("dbPhase"), dbPhaseName(device.dbLoad().phase)},
    });
    return 0;
}
