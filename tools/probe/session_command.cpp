// session --bin-dir D [--open [--backup]] [--scratch S] [--hold]: runs the device
// session headless with D as the custom tool folder (preferences, support and
// cache folders all in a scratch folder: a temporary one, or S, which stays),
// lets it settle, optionally opens the library and then loads the Photos
// database through a backup, and prints the stages it passed through with
// where it stopped. For a phone that encrypts its backups the password is
// read as one line from standard input. While the load runs each phase it
// enters is printed as {"dbPhase": name} on a line of its own. With --hold it
// then stays (library open) until a signal ends it.
#include "core/platform/scratch_dir.h"
#include "event_wait.h"
#include "models/connection_stage.h"
#include "models/device_info.h"
#include "providers/device_provider.h"
#include "providers/settings_provider.h"
#include "services/device_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QStringList>

#include <qcorotask.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

namespace {

using namespace corvane;

constexpr int kSettleMs = 90000;
constexpr int kOpenMs = 180000;

using probe::run;
using probe::spin;

// The stages a session rests in until something happens.
bool settled(ConnectionStage stage) {
    switch (stage) {
    case ConnectionStage::toolsMissing:
    case ConnectionStage::noDevice:
    case ConnectionStage::trustRequired:
    case ConnectionStage::locked:
    case ConnectionStage::paired:
    case ConnectionStage::ready:
    case ConnectionStage::error:
        return true;
    default:
        return false;
    }
}

// One JSON value as compact text (a lone value is wrapped in an array to
// serialize it, then unwrapped).
QString json(const QJsonValue& value) {
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

QJsonValue optionalNumber(const std::optional<qint64>& value) {
    return value ? QJsonValue(double(*value)) : QJsonValue(QJsonValue::Null);
}

// The phone's properties in the order of the record, null when unknown.
QString infoJson(const std::optional<DeviceInfo>& info) {
    if (!info)
        return QStringLiteral("null");
    const std::optional<qint64> battery =
        info->batteryLevel ? std::optional<qint64>(*info->batteryLevel) : std::nullopt;
    return QStringLiteral("{\"deviceName\":%1,\"productType\":%2,\"productVersion\":%3,\"totalDiskCapacity\":%4,"
                          "\"totalDataAvailable\":%5,\"batteryLevel\":%6}")
        .arg(json(info->deviceName), json(info->productType), json(info->productVersion),
             json(optionalNumber(info->totalDiskCapacity)), json(optionalNumber(info->totalDataAvailable)),
             json(optionalNumber(battery)));
}

QCoro::Task<> askEncrypts(DeviceService* devices, QString udid, std::optional<bool>* answer) {
    *answer = co_await devices->backupWillEncrypt(udid);
}

int usage() {
    std::fputs("usage: corvane-probe session --bin-dir DIR [--open [--backup]] [--scratch DIR] [--hold]\n", stderr);
    return 2;
}

}  // namespace

int cmdSession(const QStringList& args) {
    QString binDir;
    QString scratchDir;
    bool open = false;
    bool backup = false;
    bool hold = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--bin-dir") && i + 1 < args.size())
            binDir = args[++i];
        else if (args[i] == QLatin1String("--scratch") && i + 1 < args.size())
            scratchDir = args[++i];
        else if (args[i] == QLatin1String("--open"))
            open = true;
        else if (args[i] == QLatin1String("--backup"))
            backup = true;
        else if (args[i] == QLatin1String("--hold"))
            hold = true;
        else
            return usage();
    }
    if (binDir.isEmpty() || (backup && !open))
        return usage();

    // Nothing of the user's own: preferences, the support folder (Photos
    // database copies) and the cache (thumbnails) all live in the scratch
    // folder for this run.
    corvane::ScratchDir temporary;
    if (scratchDir.isEmpty() && !temporary.isValid()) {
        std::fputs("corvane-probe: no scratch folder\n", stderr);
        return 1;
    }
    const QDir scratch(scratchDir.isEmpty() ? temporary.path() : scratchDir);
    qputenv("XDG_DATA_HOME", scratch.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", scratch.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")).toUtf8());
    QSettings store(scratch.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    SettingsProvider settings(&store);
    bool done = false;
    run(settings.setCustomBinDir(binDir), &done);
    spin([&] { return done; }, 10000);

    DeviceProvider device(&settings);
    QStringList stages{device.stageName()};
    QObject::connect(&device, &DeviceProvider::changed, [&] {
        if (stages.constLast() != device.stageName())
            stages << device.stageName();
    });

    done = false;
    run(device.init(), &done);
    bool ok = spin([&] { return done && settled(device.stage()); }, kSettleMs);
    if (ok && open && device.stage() == ConnectionStage::paired) {
        done = false;
        run(device.openLibrary(), &done);
        ok = spin([&] { return done && settled(device.stage()); }, kOpenMs);
        // Opening starts the read of the Photos database by itself; it is
        // not part of the session's stages, so it is stopped here.
        if (device.dbLoad().busy())
            device.cancelDbLoad();
        spin([&] { return !device.dbLoad().busy(); }, 30000);
    }
    if (ok && backup && device.stage() == ConnectionStage::ready) {
        std::optional<QString> password;
        if (device.selectedUdid() && device.devices()) {
            bool asked = false;
            std::optional<bool> encrypts;
            run(askEncrypts(device.devices(), *device.selectedUdid(), &encrypts), &asked);
            spin([&] { return asked; }, 30000);
            if (encrypts == std::optional<bool>(true)) {
                char line[512] = {};
                if (std::fgets(line, sizeof line, stdin))
                    password = QString::fromUtf8(line).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
            }
        }
        QString phase = device.dbPhaseName();
        QObject::connect(&device, &DeviceProvider::changed, [&] {
            if (device.dbPhaseName() == phase)
                return;
            phase = device.dbPhaseName();
            std::printf("{\"dbPhase\":%s}\n", json(phase).toUtf8().constData());
            std::fflush(stdout);
        });
        done = false;
        run(device.loadPhotoDatabase(false, false, password), &done);
        ok = spin([&] { return done; }, kOpenMs);
    }

    QStringList quoted;
    for (const QString& stage : std::as_const(stages))
        quoted << json(stage);
    const QString line = QStringLiteral("{\"stages\":[%1],\"stage\":%2,\"error\":%3,\"info\":%4,\"items\":%5}")
                             .arg(quoted.join(QLatin1Char(',')), json(device.stageName()),
                                  device.error() ? json(*device.error()) : QStringLiteral("null"),
                                  infoJson(device.info()))
                             .arg(device.items().size());
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (!ok)
        std::fputs("corvane-probe: the session did not settle in time\n", stderr);
    if (hold)
        spin([] { return false; }, std::numeric_limits<int>::max());
    return ok ? 0 : 1;
}
