// Delete jobs: queueing, matching requested names to the catalogue of the
// named phone's camera, refreshing the catalogue for names it lacks, the
// camera's reply, the queue time limit and the catalogue sample log.
#include "host/ptp_session.h"

#include "host/ptp_log.h"
#include "host/ptp_matcher.h"
#include "host/ptp_names.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace corvane::host {

using namespace std::chrono_literals;

namespace {

// Grace and deadline are tested only at these checks, so a waiting job is answered for either of
// them at 20 s, 40 s, 60 s and so on after queueing, not at the exact moment.
constexpr auto kQueueCheck = 20s;
// Counts from the moment of queueing and limits only the wait in the queue; a running job is
// limited by replyTimeout() instead.
constexpr auto kQueueDeadline = 900s;
// A job for a phone whose camera is not attached waits this long for it.
constexpr auto kCameraGrace = 20s;
// The floor holds up to 300 files (300 × 200 ms = 60 s); above that the per-file share decides.
constexpr auto kMinReplyTimeout = 60s;
constexpr auto kReplyTimeoutPerFile = 200ms;

// A missing list and a list without files both come back empty, so a caller that must tell them
// apart has to look at mediaFiles() itself.
QList<CameraFile> filesOnly(const std::optional<QList<CameraFile>>& list) {
    QList<CameraFile> files;
    if (!list)
        return files;
    for (const CameraFile& f : *list)
        if (f.isFile)
            files.append(f);
    return files;
}

// Takes the larger of the two limits: 50 files would give 10 s and get 60 s, 500 files get 100 s.
std::chrono::milliseconds replyTimeout(qsizetype files) {
    return std::max<std::chrono::milliseconds>(kReplyTimeoutPerFile * files, kMinReplyTimeout);
}

// The one reason a request answers with when nothing was deleted: the
// reason all names share, else the one that says most about what to do.
QString summaryReason(const QList<PtpNotDeleted>& notDeleted) {
    // Ranked from first to last: with one name "ambiguous" and another "device_locked" the request
    // answers "device_locked". A reason that is not in this list has no rank and ends as
    // "not_found".
    static const QStringList order = {
        QStringLiteral("device_busy"),     QStringLiteral("device_disconnected"), QStringLiteral("no_camera"),
        QStringLiteral("device_locked"),   QStringLiteral("timeout"),             QStringLiteral("catalog_timeout"),
        QStringLiteral("catalog_incomplete"), QStringLiteral("delete_refused"),   QStringLiteral("ambiguous"),
    };
    for (const QString& reason : order)
        for (const PtpNotDeleted& entry : notDeleted)
            if (entry.second == reason)
                return reason;
    return QStringLiteral("not_found");
}

// The reason for a name missing from the catalogue: that of a folder that
// could not be listed and may hold it, else "not_found".
QString missingReason(const PtpRequest& request, const QHash<QString, QString>& unlisted) {
    // A folder without a readable month, or a request without one, rules nothing out and so counts
    // as a possible home. The first fit wins, and since QHash has no fixed order, which one that
    // is stays open when several fit.
    for (auto it = unlisted.cbegin(); it != unlisted.cend(); ++it) {
        const QString month = folderMonth(it.key());
        if (month.isEmpty() || request.month.isEmpty() || month == request.month)
            return it.value();
    }
    return QStringLiteral("not_found");
}

}  // namespace

// Queues one job and tries to start it at once. The done callback may run before this returns:
// when the serial is empty, the phone is busy, or no name matches after a refresh was not needed
// or answered directly.
void PtpSession::deleteFiles(const QString& udid, const QList<PtpRequest>& files, PtpJob::Done done) {
    start();
    auto job = std::make_shared<PtpJob>();
    job->id = ++nextJobId_;
    job->serial = normalizeSerial(udid);
    job->queuedAt = now();
    QSet<QString> seen;
    for (const PtpRequest& file : files) {
        // Names are compared in upper case, so "img_1.jpg" and "IMG_1.JPG" become one entry, which
        // keeps the month and size of the first. Empty names are dropped.
        const QString upper = file.name.toUpper();
        if (upper.isEmpty() || seen.contains(upper))
            continue;
        seen.insert(upper);
        job->files.append(PtpRequest{upper, file.month, file.size});
    }
    job->done = std::move(done);
    if (job->serial.isEmpty()) {
        ptpLog(QStringLiteral("job %1 names no phone; nothing is deleted").arg(job->id));
        finishAll(job, QStringLiteral("no_camera"));
        return;
    }
    queue_.push_back(job);
    pump();
    // Harmless if pump() has already finished the job: the first check sees the finished flag and
    // stops. The deadline is a point on the host clock, not a duration.
    watchJob(job, job->queuedAt + kQueueDeadline);
}

// Starts at most one job, and only while none is active, whichever phone it is for. It has to be
// called again whenever a job ends or a camera becomes free, as waiting jobs do not start by
// themselves.
void PtpSession::pump() {
    if (active_ || queue_.empty())
        return;
    // A phone that another program holds cannot open its session until it is
    // released: its jobs are answered now rather than after the queue limit.
    std::vector<JobPtr> busy;
    // Busy jobs are taken out first and answered after the loop, because a done callback may call
    // deleteFiles() and change the queue under this iterator.
    for (auto it = queue_.begin(); it != queue_.end();) {
        const Bound* bound = findSerial((*it)->serial);
        if (bound && !bound->camera->hasOpenSession() && bound->camera->refusalReason() == QLatin1String("device_busy")) {
            busy.push_back(*it);
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    for (const JobPtr& job : busy) {
        ptpLog(QStringLiteral("job %1: the phone is held by another program").arg(job->id));
        finishAll(job, QStringLiteral("device_busy"));
    }
    // The first job whose camera can take it runs; the others wait.
    QString waiting;
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        // A copy, not a reference: it keeps the job alive after its queue entry is erased below.
        const JobPtr job = *it;
        // A job that cannot run is passed over, so a later job for another phone may overtake it.
        // Only the first obstacle is logged.
        Bound* bound = findSerial(job->serial);
        QString why;
        if (!bound)
            why = QStringLiteral("no camera yet, request is waiting");
        else if (bound->busySeq != 0)
            why = QStringLiteral("job %1 is waiting: the previous delete has not answered").arg(job->id);
        else if (!bound->catalogReady || !bound->camera->mediaFiles())
            why = QStringLiteral("catalogue still building, request is waiting");
        if (!why.isEmpty()) {
            if (waiting.isEmpty())
                waiting = why;
            continue;
        }
        queue_.erase(it);
        // Set before runJob(), which may finish the job within the call; finish() clears active_
        // again, and setting it afterwards would block the queue for good.
        active_ = job;
        runJob(job, *bound);
        return;
    }
    if (!waiting.isEmpty())
        ptpLog(waiting);
}

// Runs once from pump() and, if names were missing, a second time from cameraDidRefreshCatalog().
// Each pass matches all names afresh against the current catalogue and ends in a refresh request,
// a delete request or an answer.
void PtpSession::runJob(const JobPtr& job, Bound& bound) {
    CameraDevice* camera = bound.camera;
    const QList<CameraFile> catalogue = filesOnly(camera->mediaFiles());
    PtpMatcher::Outcome match = PtpMatcher::match(job->files, catalogue);
    for (const QString& note : std::as_const(match.notes))
        ptpLog(note);

    // Names the catalogue lacks may be photos taken since it was built: list
    // their months again, once, before answering for them.
    if (!match.missing.isEmpty() && !job->refreshed) {
        // Set before the request so the second pass cannot ask for another refresh and loop on a
        // name that does not exist.
        job->refreshed = true;
        QStringList months;
        bool everything = false;
        for (const PtpRequest& r : std::as_const(match.missing)) {
            if (r.month.isEmpty())
                everything = true;
            else if (!months.contains(r.month))
                months.append(r.month);
        }
        // One name without a month makes the whole list empty, which stands for every folder.
        // Otherwise each month is listed once: requests for months A, A and B give A, B.
        if (everything)
            months.clear();
        ptpLog(QStringLiteral("job %1: %2 name(s) not in the catalogue, listing %3 again")
                   .arg(job->id)
                   .arg(match.missing.size())
                   .arg(everything ? QStringLiteral("every folder") : months.join(QStringLiteral(", "))));
        // Number, busy mark and outstanding_ are in place before the camera is called, so a reply
        // that comes during the call still finds its job.
        job->seq = ++nextSeq_;
        bound.busySeq = job->seq;
        outstanding_ = job;
        camera->requestRefresh(months, job->seq);
        sendAndWatch(job, bound, replyTimeout(catalogue.size()), QStringLiteral("the catalogue refresh"));
        return;
    }

    QList<PtpNotDeleted> notDeleted;
    for (const QString& name : std::as_const(match.ambiguous))
        notDeleted.append({name, QStringLiteral("ambiguous")});
    QStringList missingNames;
    const QHash<QString, QString> unlisted = camera->unlistedFolders();
    for (const PtpRequest& r : std::as_const(match.missing)) {
        missingNames.append(r.name);
        notDeleted.append({r.name, missingReason(r, unlisted)});
    }
    // Kept on the job because the delete is answered later: cameraDidDeleteFiles() starts its
    // result from these names.
    job->notDeleted = notDeleted;

    if (match.toDelete.isEmpty()) {
        ptpLog(QStringLiteral("none of those files are on the device (%1 listed, catalogue via %2)")
                   .arg(catalogue.size())
                   .arg(bound.catalogSource));
        logSample(catalogue, missingNames + match.ambiguous);
        // finish() only frees the active slot; the pump() after it is what starts the next job.
        finish(job, PtpJobResult{{}, notDeleted, std::nullopt});
        pump();
        return;
    }
    if (!missingNames.isEmpty()) {
        ptpLog(QStringLiteral("%1 name(s) had no match: %2").arg(missingNames.size()).arg(missingNames.join(QStringLiteral(", "))));
        logSample(catalogue, missingNames);
    }
    // These two lists run in parallel: entry i of pending is the requested name for the file id at
    // entry i of fileIds. The error path of cameraDidDeleteFiles() relies on it.
    job->pending = match.pending;
    job->fileIds = match.fileIds;
    // A new number, different from that of an earlier refresh, so the timer still running for the
    // refresh cannot end this delete.
    job->seq = ++nextSeq_;
    bound.busySeq = job->seq;
    outstanding_ = job;
    ptpLog(QStringLiteral("job %1: deleting %2 file(s)").arg(job->id).arg(job->pending.size()));
    camera->requestDeleteFiles(match.toDelete, job->seq);
    sendAndWatch(job, bound, replyTimeout(match.toDelete.size()), QStringLiteral("the delete"));
}

// The caller has already sent the request; this starts only its time limit. The sequence number is
// copied because the job gets a new one for its next request: a timer started for 7 does nothing
// once the job has moved on to 8.
void PtpSession::sendAndWatch(const JobPtr& job, Bound& bound, std::chrono::milliseconds timeout, const QString& what) {
    const quint64 seq = job->seq;
    QPointer<CameraDevice> camera = bound.camera;
    HostClock::current().callAfter(timeout, this, [this, job, seq, timeout, what, camera]() {
        if (outstanding_ != job || job->seq != seq)
            return;
        ptpLog(QStringLiteral("job %1: no reply after %2s, moving on")
                   .arg(job->id)
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
        // The camera stays busy until the worker has stopped: its late
        // completion frees it, and the next job waits for that.
        if (camera)
            camera->abandonDelete(seq);
        // From here on a late reply matches no live job. It is ignored apart from clearing
        // busySeq, which is left set here on purpose.
        outstanding_.reset();
        ptpLog(QStringLiteral("job %1: %2 was abandoned").arg(job->id).arg(what));
        finishAll(job, QStringLiteral("timeout"));
        pump();
    });
}

// The busy mark is cleared before the job is checked, so a refresh that outlived its job still
// frees the camera, and pump() can then use it.
void PtpSession::cameraDidRefreshCatalog(CameraDevice* device, quint64 seq) {
    Bound* bound = find(device);
    if (bound && bound->busySeq == seq)
        bound->busySeq = 0;
    if (!bound || !outstanding_ || outstanding_->seq != seq || outstanding_->serial != bound->serial) {
        ptpLog(QStringLiteral("ignored a catalogue refresh that belongs to no live job"));
        pump();
        return;
    }
    const JobPtr job = outstanding_;
    // Cleared because this request is answered; active_ stays set, so no other job can slip in
    // before the second pass.
    outstanding_.reset();
    runJob(job, *bound);
}

// Without an error all pending names count as deleted. With one, the camera's file list decides
// for each name.
void PtpSession::cameraDidDeleteFiles(CameraDevice* device, const DeleteReply& reply) {
    Bound* bound = find(device);
    if (bound && bound->busySeq == reply.seq)
        bound->busySeq = 0;
    if (!bound || !outstanding_ || outstanding_->seq != reply.seq || outstanding_->serial != bound->serial) {
        ptpLog(QStringLiteral("ignored a delete reply that belongs to no live job"));
        pump();
        return;
    }
    const JobPtr job = outstanding_;
    outstanding_.reset();
    PtpJobResult result{{}, job->notDeleted, std::nullopt};
    if (!reply.error) {
        ptpLog(QStringLiteral("job %1: delete finished, %2 removed").arg(job->id).arg(job->pending.size()));
        result.deleted = job->pending;
        finish(job, result);
        pump();
        return;
    }
    ptpLog(QStringLiteral("job %1: delete reported an error: %2").arg(job->id).arg(*reply.error));
    // Which files went is decided by listing again. Without a list to read
    // nothing can be confirmed, so nothing is reported as deleted.
    const auto list = device->mediaFiles();
    QSet<QString> present;
    if (list)
        for (const CameraFile& f : *list)
            present.insert(f.id);
    // With ids 1, 2, 3 pending and only 2 still listed, the first and third names are deleted; the
    // second is not, with the camera's reason for id 2 or else "delete_refused". Without a list
    // all three count as not deleted.
    for (qsizetype i = 0; i < job->pending.size(); ++i) {
        const QString& id = job->fileIds[i];
        if (list && !present.contains(id))
            result.deleted.append(job->pending[i]);
        else
            result.notDeleted.append({job->pending[i], reply.reasons.value(id, QStringLiteral("delete_refused"))});
    }
    finish(job, result);
    pump();
}

// Each check arms the next one, until the job is finished or answered here.
void PtpSession::watchJob(const JobPtr& job, std::chrono::milliseconds deadline) {
    HostClock::current().callAfter(kQueueCheck, this, [this, job, deadline]() {
        if (job->finished)
            return;
        // A running job is not held to the queue deadline.
        if (active_ == job) {
            watchJob(job, deadline);
            return;
        }
        const auto it = std::find(queue_.begin(), queue_.end(), job);
        // Neither finished, active nor queued: answering here keeps the caller from waiting
        // forever.
        if (it == queue_.end()) {
            ptpLog(QStringLiteral("job %1 was lost; answering with a timeout").arg(job->id));
            finishAll(job, QStringLiteral("timeout"));
            return;
        }
        const Bound* bound = findSerial(job->serial);
        // Also covers a phone unplugged while its job waits: if it goes 65 s after queueing, the
        // check at 80 s answers.
        if (!bound && now() - job->queuedAt >= kCameraGrace) {
            ptpLog(QStringLiteral("job %1: no camera with serial %2 is attached").arg(job->id).arg(job->serial));
            queue_.erase(it);
            finishAll(job, QStringLiteral("no_camera"));
            return;
        }
        if (now() < deadline) {
            watchJob(job, deadline);
            return;
        }
        ptpLog(QStringLiteral("job %1 gave up waiting for the catalogue").arg(job->id));
        queue_.erase(it);
        QString reason;
        // An attached camera without an open session is reported as locked; with one, the
        // catalogue was what took too long.
        if (!bound)
            reason = QStringLiteral("no_camera");
        else if (bound->camera->hasOpenSession())
            reason = QStringLiteral("catalog_timeout");
        else
            reason = QStringLiteral("device_locked");
        // No pump() is needed, since a queued job holds neither the active slot nor a camera.
        finishAll(job, reason);
    });
}

void PtpSession::finishAll(const JobPtr& job, const QString& reason) {
    PtpJobResult result;
    for (const PtpRequest& r : std::as_const(job->files))
        result.notDeleted.append({r.name, reason});
    result.error = reason;
    finish(job, result);
}

// The single place where done is called, at most once per job. Both slots are freed first, so a
// callback that calls deleteFiles() can start its job straight away.
void PtpSession::finish(const JobPtr& job, PtpJobResult result) {
    if (job->finished)
        return;
    job->finished = true;
    if (active_ == job)
        active_.reset();
    if (outstanding_ == job)
        outstanding_.reset();
    // One deleted file makes the request as a whole free of error; names that failed remain in
    // notDeleted with their own reasons.
    if (!result.deleted.isEmpty())
        result.error.reset();
    else if (!result.error)
        result.error = summaryReason(result.notDeleted);
    if (job->done)
        job->done(result);
}

// Only writes to the log, to show why names found no match.
void PtpSession::logSample(const QList<CameraFile>& catalogue, const QStringList& names) {
    QHash<QString, int> byExtension;
    QList<qlonglong> numbers;
    for (const CameraFile& f : catalogue) {
        const QString upper = f.name.toUpper();
        const qsizetype dot = upper.lastIndexOf(QLatin1Char('.'));
        // The key keeps its dot and is in upper case, so ".heic" and ".HEIC" are counted together.
        byExtension[dot < 0 ? QStringLiteral("(none)") : upper.mid(dot)] += 1;
        bool ok = false;
        const qlonglong n = nameDigits(f.name).toLongLong(&ok);
        // Names whose digits do not form a number that fits are left out of the range.
        if (ok)
            numbers.append(n);
    }
    std::vector<std::pair<QString, int>> counts;
    for (auto it = byExtension.cbegin(); it != byExtension.cend(); ++it)
        counts.emplace_back(it.key(), it.value());
    // Largest count first; equal counts by key, so the line reads the same every run.
    std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QStringList parts;
    for (const auto& [key, count] : counts)
        parts.append(QStringLiteral("%1=%2").arg(key).arg(count));
    ptpLog(QStringLiteral("  catalogue by extension: ") + parts.join(QLatin1Char(' ')));
    if (!numbers.isEmpty()) {
        const auto [lo, hi] = std::minmax_element(numbers.cbegin(), numbers.cend());
        ptpLog(QStringLiteral("  IMG number range in catalogue: %1 … %2").arg(*lo).arg(*hi));
    }
    for (const QString& name : names) {
        const QString digits = nameDigits(name);
        if (digits.isEmpty())
            continue;
        QStringList same;
        for (const CameraFile& f : catalogue)
            if (nameDigits(f.name) == digits)
                same.append(f.name);
        if (!same.isEmpty())
            ptpLog(QStringLiteral("  %1: catalogue has same digits as → %2").arg(name, same.join(QStringLiteral(", "))));
        else
            ptpLog(QStringLiteral("  %1: no catalogue entry with digits %2").arg(name, digits));
    }
}

}  // namespace corvane::host
