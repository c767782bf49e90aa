// transfer: scans a phone's camera roll and copies every item the gallery
// lists (motion videos travel with their photo) with the transfer engine,
// then prints the job's counts. The phone's file access is picked as the
// app picks it (afcclient, else ifuse) unless --backend names one.
#include "backend_choice.h"
#include "services/binary_locator.h"
#include "services/media_scanner.h"
#include "services/process_runner.h"
#include "services/transfer_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <qcorotask.h>

#include <cstdio>
#include <memory>

namespace {

void printLine(const QJsonObject& object) {
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int usage() {
    std::fputs("usage: corvane-probe transfer --bin-dir D --udid U --dest DIR [--flat] [--convert-heic] "
               "[--overwrite] [--backend afcclient|ifuse]\n",
               stderr);
    return 2;
}

struct Scan {
    QList<corvane::MediaItemPtr> items;
    QString error;
    bool done = false;
};

// Opens the file access and scans /DCIM into *scan; quits the loop at the end.
QCoro::Task<> openAndScan(std::shared_ptr<corvane::AfcBackend> backend, Scan* scan, QEventLoop* loop) {
    try {
        co_await backend->open();
        corvane::MediaScanner scanner(backend.get());
        scan->items = co_await scanner.scan([] { return false; }, {});
    } catch (const std::exception& e) {
        scan->error = QString::fromUtf8(e.what());
    }
    scan->done = true;
    loop->quit();
}

}  // namespace

int cmdTransfer(const QStringList& arguments) {
    QString binDir, udid, dest, backendChoice;
    corvane::TransferOptions options;
    options.keepStructure = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        auto value = [&](QString& target) {
            if (i + 1 >= arguments.size())
                return false;
            target = arguments[++i];
            return true;
        };
        if (a == QLatin1String("--bin-dir")) {
            if (!value(binDir))
                return usage();
        } else if (a == QLatin1String("--udid")) {
            if (!value(udid))
                return usage();
        } else if (a == QLatin1String("--dest")) {
            if (!value(dest))
                return usage();
        } else if (a == QLatin1String("--flat")) {
            options.keepStructure = false;
        } else if (a == QLatin1String("--convert-heic")) {
            options.convertHeic = true;
        } else if (a == QLatin1String("--overwrite")) {
            options.overwrite = true;
        } else if (a == QLatin1String("--backend")) {
            if (!value(backendChoice) || !probe::knownBackend(backendChoice))
                return usage();
        } else {
            return usage();
        }
    }
    if (binDir.isEmpty() || udid.isEmpty() || dest.isEmpty())
        return usage();
    options.destination = dest;

    corvane::BinaryLocator locator(binDir);
    corvane::ProcessRunner runner(&locator);
    std::shared_ptr<corvane::AfcBackend> backend = probe::chooseBackend(&runner, udid, backendChoice);
    if (!backend) {
        printLine({{QStringLiteral("error"), QStringLiteral("afc_none")}});
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    Scan scan;
    auto pending = openAndScan(backend, &scan, &loop);
    if (!scan.done)
        loop.exec();
    if (!scan.error.isEmpty()) {
        QCoro::waitFor(backend->close());
        printLine({{QStringLiteral("error"), scan.error}});
        return 1;
    }
    QList<corvane::MediaItemPtr> listable;
    for (const corvane::MediaItemPtr& item : std::as_const(scan.items))
        if (!item->isPairedVideo && !item->trashed)
            listable.append(item);

    corvane::TransferService service(nullptr);
    service.setBackend(backend);
    timer.restart();
    corvane::TransferJob* job = service.enqueue(listable, options);
    auto ended = [job] {
        return job->status() == corvane::TransferStatus::completed ||
               job->status() == corvane::TransferStatus::failed ||
               job->status() == corvane::TransferStatus::cancelled;
    };
    QObject::connect(job, &corvane::TransferJob::changed, &loop, [&] {
        if (ended())
            loop.quit();
    });
    if (!ended())
        loop.exec();
    const qint64 elapsed = timer.nsecsElapsed();
    QCoro::waitFor(backend->close());

    // Keys in this order, so that scripts may read the line as they see it.
    const QString line = QStringLiteral(
                             "{\"status\":\"%1\",\"items\":%2,\"doneCount\":%3,\"copiedBytes\":%4,"
                             "\"skippedCount\":%5,\"errorCount\":%6,\"ms\":%7,\"backend\":\"%8\"}")
                             .arg(corvane::transferStatusName(job->status()))
                             .arg(listable.size())
                             .arg(job->doneCount())
                             .arg(job->copiedBytes())
                             .arg(job->skippedCount())
                             .arg(job->errorCount())
                             .arg(double(elapsed) / 1e6, 0, 'f', 1)
                             .arg(probe::backendName(backend.get()));
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
}
