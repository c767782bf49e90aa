// Delete jobs: queueing, matching requested names to catalogue files, the
// camera's reply, the queue time limit and the catalogue sample log.
#include "host/ptp_session.h"

#include "host/ptp_log.h"
#include "host/ptp_names.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace corvane::host {

using namespace std::chrono_literals;

namespace {

constexpr auto kQueueCheck = 20s;
constexpr auto kQueueDeadline = 900s;
constexpr auto kMinReplyTimeout = 60s;
constexpr auto kReplyTimeoutPerFile = 200ms;

QString displayName(const QString& name) { return name.isEmpty() ? QStringLiteral("?") : name; }

QList<CameraFile> filesOnly(const std::optional<QList<CameraFile>>& list) {
    QList<CameraFile> files;
    if (!list)
        return files;
    for (const CameraFile& f : *list)
        if (f.isFile)
            files.append(f);
    return files;
}

}  // namespace

void PtpSession::deleteNames(const QStringList& names, PtpJob::Done done) {
    start();
    auto job = std::make_shared<PtpJob>();
    job->id = ++nextJobId_;
    QSet<QString> seen;
    for (const QString& name : names) {
        const QString upper = name.toUpper();
        if (!seen.contains(upper)) {
            seen.insert(upper);
            job->names.append(upper);
        }
    }
    job->done = std::move(done);
    queue_.push_back(job);
    pump();
    watchJob(job, now() + kQueueDeadline);
}

void PtpSession::pump() {
    if (active_ || queue_.empty())
        return;
    const JobPtr job = queue_.front();
    if (outstanding_) {
        ptpLog(QStringLiteral("job %1 is waiting: the previous delete has not answered").arg(job->id));
        return;
    }
    if (!camera_) {
        ptpLog(QStringLiteral("no camera yet, request is waiting"));
        return;
    }
    const auto list = camera_->mediaFiles();
    if (!catalogReady_ || !list) {
        ptpLog(QStringLiteral("catalogue still building, request is waiting"));
        return;
    }
    queue_.pop_front();
    active_ = job;

    const QList<CameraFile> catalogue = filesOnly(list);
    QHash<QString, qsizetype> byName;
    QHash<QString, QList<qsizetype>> byStem;
    for (qsizetype i = 0; i < catalogue.size(); ++i) {
        const QString& name = catalogue[i].name;
        if (name.isEmpty())
            continue;
        byName.insert(name.toUpper(), i);
        byStem[fileStem(name)].append(i);
    }

    QSet<qsizetype> chosen;
    QList<CameraFile> toDelete;
    QStringList pending;
    QStringList catalogNames;
    QStringList unmatched;
    for (const QString& requested : job->names) {
        qsizetype match = -1;
        const auto exact = byName.constFind(requested);
        if (exact != byName.constEnd()) {
            match = exact.value();
        } else {
            const QList<qsizetype> candidates = byStem.value(fileStem(requested));
            const QString family = fileFamily(requested);
            QList<qsizetype> sameFamily;
            for (qsizetype c : candidates)
                if (fileFamily(catalogue[c].name) == family)
                    sameFamily.append(c);
            if (sameFamily.size() == 1)
                match = sameFamily.first();
            else if (family != QStringLiteral("video") && family != QStringLiteral("image") && candidates.size() == 1)
                match = candidates.first();
            if (match < 0) {
                unmatched.append(requested);
                continue;
            }
            ptpLog(QStringLiteral("matched %1 by stem → %2").arg(requested, displayName(catalogue[match].name)));
        }
        if (!chosen.contains(match)) {
            chosen.insert(match);
            toDelete.append(catalogue[match]);
        }
        pending.append(requested);
        catalogNames.append(catalogue[match].name.isEmpty() ? requested : catalogue[match].name);
    }

    if (toDelete.isEmpty()) {
        ptpLog(QStringLiteral("none of those files are on the device (%1 listed, catalogue via %2)")
                   .arg(catalogue.size())
                   .arg(catalogSource_));
        logSample(catalogue, unmatched);
        finish(job, {}, QStringLiteral("not_found"));
        pump();
        return;
    }
    if (!unmatched.isEmpty()) {
        ptpLog(QStringLiteral("%1 name(s) had no match: %2").arg(unmatched.size()).arg(unmatched.join(QStringLiteral(", "))));
        logSample(catalogue, unmatched);
    }
    job->pending = pending;
    job->catalogNames = catalogNames;
    outstanding_ = job;
    ptpLog(QStringLiteral("job %1: deleting %2 file(s)").arg(job->id).arg(pending.size()));
    camera_->requestDeleteFiles(toDelete);
    const auto timeout = std::max<std::chrono::milliseconds>(kReplyTimeoutPerFile * toDelete.size(), kMinReplyTimeout);
    HostClock::current().callAfter(timeout, this, [this, job, timeout]() {
        if (outstanding_ != job)
            return;
        ptpLog(QStringLiteral("job %1: no reply after %2s, moving on")
                   .arg(job->id)
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
        outstanding_.reset();
        finish(job, {}, QStringLiteral("timeout"));
        pump();
    });
}

void PtpSession::cameraDidDeleteFiles(CameraDevice*, const std::optional<QString>& error) {
    if (!outstanding_) {
        ptpLog(QStringLiteral("ignored a delete reply that belongs to no live job"));
        pump();
        return;
    }
    const JobPtr job = outstanding_;
    outstanding_.reset();
    if (!error) {
        ptpLog(QStringLiteral("job %1: delete finished, %2 removed").arg(job->id).arg(job->pending.size()));
        finish(job, job->pending, std::nullopt);
        pump();
        return;
    }
    ptpLog(QStringLiteral("job %1: delete reported an error: %2").arg(job->id).arg(*error));
    // Which files went is decided by listing again. Without a list to read
    // nothing can be confirmed, so nothing is reported as deleted.
    const auto list = camera_ ? camera_->mediaFiles() : std::nullopt;
    QStringList deleted;
    if (list) {
        QSet<QString> present;
        for (const CameraFile& f : *list)
            present.insert(f.name.toUpper());
        for (qsizetype i = 0; i < job->pending.size(); ++i)
            if (!present.contains(job->catalogNames[i].toUpper()))
                deleted.append(job->pending[i]);
    }
    finish(job, deleted, QStringLiteral("delete_refused"));
    pump();
}

void PtpSession::watchJob(const JobPtr& job, std::chrono::milliseconds deadline) {
    HostClock::current().callAfter(kQueueCheck, this, [this, job, deadline]() {
        if (job->finished)
            return;
        if (active_ == job) {
            watchJob(job, deadline);
            return;
        }
        const auto it = std::find(queue_.begin(), queue_.end(), job);
        if (it == queue_.end()) {
            ptpLog(QStringLiteral("job %1 was lost; answering with a timeout").arg(job->id));
            finish(job, {}, QStringLiteral("timeout"));
            return;
        }
        if (now() < deadline) {
            watchJob(job, deadline);
            return;
        }
        ptpLog(QStringLiteral("job %1 gave up waiting for the catalogue").arg(job->id));
        queue_.erase(it);
        QString reason;
        if (!camera_)
            reason = QStringLiteral("no_camera");
        else if (camera_->hasOpenSession())
            reason = QStringLiteral("catalog_timeout");
        else
            reason = QStringLiteral("device_locked");
        finish(job, {}, reason);
    });
}

void PtpSession::finish(const JobPtr& job, const QStringList& deleted, const std::optional<QString>& error) {
    if (job->finished)
        return;
    job->finished = true;
    if (active_ == job)
        active_.reset();
    if (outstanding_ == job)
        outstanding_.reset();
    if (job->done)
        job->done(deleted, deleted.isEmpty() ? error : std::nullopt);
}

void PtpSession::logSample(const QList<CameraFile>& catalogue, const QStringList& names) {
    QHash<QString, int> byExtension;
    QList<qlonglong> numbers;
    for (const CameraFile& f : catalogue) {
        const QString upper = f.name.toUpper();
        const qsizetype dot = upper.lastIndexOf(QLatin1Char('.'));
        byExtension[dot < 0 ? QStringLiteral("(none)") : upper.mid(dot)] += 1;
        bool ok = false;
        const qlonglong n = nameDigits(f.name).toLongLong(&ok);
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
