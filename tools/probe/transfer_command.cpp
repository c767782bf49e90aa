// transfer: scans a phone's camera roll and copies every item the gallery
// lists (motion videos travel with their photo), or only the phone paths
// given with --only, with the transfer engine, then prints the job's counts
// and each item's result. The phone's file access is picked as the app
// picks it (afcclient, else ifuse) unless --backend names one.
//
// With --delete-after the whole session runs as in the program: it opens
// the phone over its tools, the engine copies, and the copied items are
// deleted through the delete channel, served in this process over the
// folder camera --camera-dir (the phone's camera roll).
//
// SIGINT, SIGTERM and SIGHUP end the copy as quitting the program does:
// child processes ended, partial downloads removed.
#include "backend_choice.h"
#include "core/platform/quit_signals.h"
#include "core/platform/scratch_dir.h"
#include "event_wait.h"
#include "phone_scan.h"
#include "providers/device_provider.h"
#include "providers/settings_provider.h"
#include "services/binary_locator.h"
#include "services/media_scanner.h"
#include "services/process_runner.h"
#include "services/transfer_service.h"

#include "channel/binary_messenger.h"
#include "host/camera/default_browser.h"
#include "host/ptp_channel.h"
#include "host/ptp_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStringList>

#include <qcorotask.h>

#include <cstdio>
#include <memory>

namespace {

using namespace corvane;
using probe::jobEnded;
using probe::openAndScan;
using probe::Scan;

constexpr int kOpenMs = 180000;

int usage() {
    std::fputs("usage: corvane-probe transfer --bin-dir D --udid U --dest DIR [--flat] [--convert-heic] "
               "[--overwrite] [--backend afcclient|ifuse] [--only PHONE_PATH]... [--delete-after --camera-dir DIR]\n",
               stderr);
    return 2;
}

void printError(const QString& text) {
    const QByteArray line = QJsonDocument(QJsonObject{{QStringLiteral("error"), text}}).toJson(QJsonDocument::Compact);
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The items the gallery lists (motion videos travel with their photo), or
// only those of the given phone paths, in that order.
QList<MediaItemPtr> chosen(const QList<MediaItemPtr>& items, const QStringList& only) {
    QList<MediaItemPtr> listable;
    for (const MediaItemPtr& item : items)
        if (!item->isPairedVideo && !item->trashed)
            listable.append(item);
    if (only.isEmpty())
        return listable;
    QList<MediaItemPtr> picked;
    for (const QString& path : only)
        for (const MediaItemPtr& item : std::as_const(listable))
            if (item->path == path)
                picked.append(item);
    return picked;
}

// The job's line: keys in this order, so that scripts may read it as they see it.
void printJob(const TransferJob* job, qsizetype items, double ms, const QString& backend) {
    QJsonArray results;
    for (const TransferFileResult& result : job->results()) {
        const bool skipped = !result.error && result.skipped;
        results.append(QJsonObject{
            {QStringLiteral("path"), result.item->path},
            {QStringLiteral("status"), result.error ? QStringLiteral("failed")
                                       : skipped    ? QStringLiteral("skipped")
                                                    : QStringLiteral("ok")},
            {QStringLiteral("error"), result.error ? QJsonValue(*result.error) : QJsonValue(QJsonValue::Null)},
        });
    }
    // The array's own text, each result's keys sorted by QJsonObject
    // (error, path, status).
    const QString resultsText = QString::fromUtf8(QJsonDocument(results).toJson(QJsonDocument::Compact));
    const QString line = QStringLiteral(
                             "{\"status\":\"%1\",\"items\":%2,\"doneCount\":%3,\"copiedBytes\":%4,"
                             "\"skippedCount\":%5,\"errorCount\":%6,\"ms\":%7,\"backend\":\"%8\",\"deleted\":%9,"
                             "\"results\":%10}")
                             .arg(transferStatusName(job->status()))
                             .arg(items)
                             .arg(job->doneCount())
                             .arg(job->copiedBytes())
                             .arg(job->skippedCount())
                             .arg(job->errorCount())
                             .arg(ms, 0, 'f', 1)
                             .arg(backend)
                             .arg(job->deletedCount())
                             .arg(resultsText);
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The termination signal that arrived, 0 while none did. The signal ends
// every child process at once; whoever waits checks this afterwards.
int g_signal = 0;

void watchSignals() {
    if (QuitSignals* quitSignals = QuitSignals::install())
        QObject::connect(quitSignals, &QuitSignals::received, [](int number) {
            g_signal = number;
            ProcessRunner::endAllChildren();
        });
}

// Runs the job to its end, or until a termination signal: then the engine
// ends its child processes and removes its partial downloads, and the probe
// exits with 128 + the signal's number. Yields that code, or 0.
int waitForJob(TransferService& service, TransferJob* job) {
    QEventLoop loop;
    QObject::connect(job, &TransferJob::changed, &loop, [&] {
        if (jobEnded(job))
            loop.quit();
    });
    QObject::connect(QuitSignals::install(), &QuitSignals::received, &loop, [&] {
        service.shutdown();
        loop.quit();
    });
    if (!jobEnded(job) && !g_signal)
        loop.exec();
    if (g_signal)
        service.shutdown();
    return g_signal ? 128 + g_signal : 0;
}

}  // namespace

int cmdTransfer(const QStringList& arguments) {
    QString binDir, udid, dest, cameraDir, backendChoice;
    QStringList only;
    TransferOptions options;
    options.keepStructure = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        auto value = [&](QString& target) {
            if (i + 1 >= arguments.size())
                return false;
            target = arguments[++i];
            return true;
        };
        QString path;
        if (a == QLatin1String("--bin-dir")) {
            if (!value(binDir))
                return usage();
        } else if (a == QLatin1String("--udid")) {
            if (!value(udid))
                return usage();
        } else if (a == QLatin1String("--dest")) {
            if (!value(dest))
                return usage();
        } else if (a == QLatin1String("--backend")) {
            if (!value(backendChoice) || !probe::knownBackend(backendChoice))
                return usage();
        } else if (a == QLatin1String("--camera-dir")) {
            if (!value(cameraDir))
                return usage();
        } else if (a == QLatin1String("--only")) {
            if (!value(path))
                return usage();
            only << path;
        } else if (a == QLatin1String("--flat")) {
            options.keepStructure = false;
        } else if (a == QLatin1String("--convert-heic")) {
            options.convertHeic = true;
        } else if (a == QLatin1String("--overwrite")) {
            options.overwrite = true;
        } else if (a == QLatin1String("--delete-after")) {
            options.deleteAfter = true;
        } else {
            return usage();
        }
    }
    if (binDir.isEmpty() || udid.isEmpty() || dest.isEmpty() || options.deleteAfter != !cameraDir.isEmpty())
        return usage();
    options.destination = dest;
    watchSignals();

    QElapsedTimer timer;
    timer.start();
    if (!options.deleteAfter) {
        BinaryLocator locator(binDir);
        ProcessRunner runner(&locator);
        std::shared_ptr<AfcBackend> backend = probe::chooseBackend(&runner, udid, backendChoice);
        if (!backend) {
            printError(QStringLiteral("afc_none"));
            return 1;
        }
        Scan scan;
        openAndScan(backend, &scan);
        probe::spin([&] { return scan.done || g_signal; }, kOpenMs);
        if (g_signal) {
            QCoro::waitFor(backend->close());
            return 128 + g_signal;
        }
        if (!scan.done || !scan.error.isEmpty()) {
            QCoro::waitFor(backend->close());
            printError(scan.done ? scan.error : QStringLiteral("the scan did not end in time"));
            return 1;
        }
        const QList<MediaItemPtr> items = chosen(scan.items, only);
        TransferService service(nullptr);
        service.setBackend(backend);
        timer.restart();
        TransferJob* job = service.enqueue(items, options);
        const int code = waitForJob(service, job);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        QCoro::waitFor(backend->close());
        if (code == 0)
            printJob(job, items.size(), ms, probe::backendName(backend.get()));
        return code;
    }

    // The session as the program runs it, with nothing of the user's own:
    // preferences, support folder and cache live in a scratch folder.
    // Its cache holds the mounts when there is no runtime folder: removed
    // without ever entering one.
    ScratchDir scratch;
    if (!scratch.isValid()) {
        printError(QStringLiteral("no scratch folder"));
        return 1;
    }
    qputenv("XDG_DATA_HOME", scratch.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", scratch.filePath(QStringLiteral("cache")).toUtf8());
    QSettings store(scratch.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    SettingsProvider settings(&store);
    bool done = false;
    probe::run(settings.setCustomBinDir(binDir), &done);
    probe::spin([&] { return done; }, 10000);

    channel::BinaryMessenger messenger;
    host::PtpSession session([cameraDir]() { return host::createBrowser(cameraDir); });
    QObject channelOwner;
    host::registerPtpChannel(messenger, session, &channelOwner);

    BinaryLocator::Layout layout;
    layout.executableDir = layout.installPrefix = layout.assetsDir =
        scratch.filePath(QStringLiteral("nowhere"));
    layout.supportDir = scratch.filePath(QStringLiteral("support"));
    DeviceProvider device(&settings, layout, AppleDriverProbe::system(), &messenger);
    done = false;
    probe::run(device.refreshTools(), &done);
    probe::spin([&] { return done; }, kOpenMs);
    if (device.selectedUdid() != udid) {
        done = false;
        probe::run(device.selectDevice(udid), &done);
        probe::spin([&] { return done; }, kOpenMs);
    }
    if (device.stage() != ConnectionStage::paired || device.selectedUdid() != udid) {
        printError(QStringLiteral("the phone is not ready: ") + device.stageName() + QLatin1Char(' ') +
                   device.errorText());
        return 1;
    }
    done = false;
    probe::run(device.openLibrary(), &done);
    probe::spin([&] { return done || g_signal; }, kOpenMs);
    if (g_signal)
        return 128 + g_signal;
    if (device.stage() != ConnectionStage::ready) {
        printError(device.errorText().isEmpty() ? device.stageName() : device.errorText());
        return 1;
    }
    // The read of the Photos database that opening starts is not needed.
    if (device.dbLoad().busy())
        device.cancelDbLoad();
    probe::spin([&] { return !device.dbLoad().busy(); }, 30000);

    const QList<MediaItemPtr> items = chosen(device.items(), only);
    timer.restart();
    TransferJob* job = device.transfers()->enqueue(items, options);
    const int code = waitForJob(*device.transfers(), job);
    if (code == 0)
        printJob(job, items.size(), double(timer.nsecsElapsed()) / 1e6,
                 probe::backendName(device.transfers()->backend().get()));
    return code;
}
