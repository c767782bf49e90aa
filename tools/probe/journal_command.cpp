// journal-transfer: copies every item the gallery lists from a phone with
// the transfer engine keeping an import journal (the file --journal), as
// the program does. Prints {"started":ID} once the job is recorded, then
// the job's line. With --resume it copies nothing new: it shows the phone's
// interrupted jobs as the program does when the library opens, resumes each
// and prints {"interrupted":N,"resumable":N,"jobs":[{id,status,doneCount,
// skippedCount,errorCount}]}.
//
// For the journal's kill test: the process may be killed at any moment.
#include "backend_choice.h"
#include "event_wait.h"
#include "phone_scan.h"
#include "services/binary_locator.h"
#include "services/import_journal.h"
#include "services/media_scanner.h"
#include "services/process_runner.h"
#include "services/transfer_service.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <qcorotask.h>

#include <cstdio>
#include <memory>

namespace {

using namespace corvane;
using probe::jobEnded;
using probe::openAndScan;
using probe::Scan;

// Copies a phone's gallery items through a transfer service that keeps an import journal, or
// resumes the jobs an earlier run left in that journal. Both modes first choose a backend and scan
// the camera roll, because the service draws its items from the scan. A new copy is announced only
// once the journal is idle, then followed to its end; a resume loads the recorded jobs, counts
// them, restarts those that allow it and reports the whole list. Waiting is done by turning the
// event loop with a time limit.
constexpr int kOpenMs = 180000;
constexpr int kJobMs = 600000;

int usage() {
    std::fputs("usage: corvane-probe journal-transfer --bin-dir D --udid U --dest DIR --journal FILE [--resume]\n",
               stderr);
    return 2;
}

// The flush matters when stdout is a pipe: the line would otherwise sit in the buffer and be lost
// if the process were killed.
void printLine(const QJsonObject& object) {
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QJsonObject jobObject(const TransferJob* job) {
    return {{QStringLiteral("id"), job->id()},
            {QStringLiteral("status"), job->statusName()},
            {QStringLiteral("items"), job->itemCount()},
            {QStringLiteral("doneCount"), job->doneCount()},
            {QStringLiteral("skippedCount"), job->skippedCount()},
            {QStringLiteral("errorCount"), job->errorCount()}};
}

}  // namespace

int cmdJournalTransfer(const QStringList& arguments) {
    QString binDir, udid, dest, journalPath;
    bool resume = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Takes the next argument as the option's value and moves i onto it, so the loop's own
        // step then passes it. It returns false when the option comes last: for a lone "--dest", 0
        // + 1 >= 1.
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
        } else if (a == QLatin1String("--journal")) {
            if (!value(journalPath))
                return usage();
        } else if (a == QLatin1String("--resume")) {
            resume = true;
        } else {
            return usage();
        }
    }
    if (binDir.isEmpty() || udid.isEmpty() || dest.isEmpty() || journalPath.isEmpty())
        return usage();

    BinaryLocator locator(binDir);
    ProcessRunner runner(&locator);
    // Shared ownership, because the scan coroutine takes its own share by value and keeps the
    // backend alive while it is suspended.
    std::shared_ptr<AfcBackend> backend = probe::chooseBackend(&runner, udid, QString());
    if (!backend) {
        printLine({{QStringLiteral("error"), QStringLiteral("afc_none")}});
        return 1;
    }
    Scan scan;
    openAndScan(backend, &scan);
    probe::spin([&] { return scan.done; }, kOpenMs);
    // Two failures meet here. A scan that threw has done set and its message in error; one that
    // ran out of time has done unset and no message, so a fixed text is printed.
    if (!scan.done || !scan.error.isEmpty()) {
        QCoro::waitFor(backend->close());
        printLine({{QStringLiteral("error"), scan.done ? scan.error : QStringLiteral("the scan did not end in time")}});
        return 1;
    }
    QList<MediaItemPtr> items;
    // Only the list for a new copy is filtered; the item source below still returns the full scan.
    for (const MediaItemPtr& item : std::as_const(scan.items))
        if (!item->isPairedVideo && !item->trashed)
            items.append(item);

    auto journal = std::make_shared<ImportJournal>(journalPath);
    TransferService service(nullptr);
    service.setJournal(journal);
    service.setBackend(backend, udid);
    // The lambda refers to scan, which is declared before the service and so is destroyed after
    // it.
    service.setItemSource([&scan] { return scan.items; });

    int code = 0;
    if (!resume) {
        TransferOptions options;
        options.destination = dest;
        TransferJob* job = service.enqueue(items, options);
        journal->waitForIdle();  // the job is on the disk before it is announced
        printLine({{QStringLiteral("started"), job->id()}});
        probe::spin([&] { return jobEnded(job); }, kJobMs);
        printLine(jobObject(job));
        // 0 means that the job ended, not that it succeeded: a failed or cancelled job gives 0
        // too, and its status is in the line. 1 means the time ran out.
        code = jobEnded(job) ? 0 : 1;
    } else {
        bool loaded = false;
        probe::run(service.loadInterrupted(udid), &loaded);
        probe::spin([&] { return loaded; }, kOpenMs);
        int interrupted = 0;
        QStringList resumable;
        // Counting comes before resuming, since a resumed job may no longer be interrupted. The
        // ids are gathered first so that no job is resumed while the list is being walked.
        for (const TransferJob* job : service.jobs()) {
            interrupted += job->status() == TransferStatus::interrupted ? 1 : 0;
            if (job->canResume())
                resumable << job->id();
        }
        for (const QString& id : std::as_const(resumable))
            service.resume(id);
        // With no active job this returns at once, as spin tests the condition before it starts
        // its loop.
        probe::spin([&] { return service.activeCount() == 0; }, kJobMs);
        journal->waitForIdle();
        QJsonArray jobs;
        // Lists each job the service holds, including those that could not be resumed, with the
        // state reached after the wait.
        for (const TransferJob* job : service.jobs())
            jobs.append(jobObject(job));
        printLine({{QStringLiteral("interrupted"), interrupted},
                   {QStringLiteral("resumable"), int(resumable.size())},
                   {QStringLiteral("jobs"), jobs}});
        code = service.activeCount() == 0 ? 0 : 1;
    }
    QCoro::waitFor(backend->close());
    return code;
}
