/*
 * Computes a transfer's progress, speed, remaining time and failures from fields that the transfer
 * engine writes, and takes the request to cancel. The figures are worked out on each call, so a
 * read after notify() sees the current state.
 */
#include "models/transfer_job.h"

#include "core/async/clock.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace corvane {

TransferJob::TransferJob(QString id, QList<MediaItemPtr> items, TransferOptions options, QObject* parent)
    : QObject(parent), id_(std::move(id)), items_(std::move(items)), options_(std::move(options)) {
    // Summed once here, so a size filled in later does not change the total. Null items and
    // negative sizes count 0.
    for (const MediaItemPtr& item : items_)
        totalBytes_ += item ? std::max<qint64>(item->size, 0) : 0;
}

QString TransferJob::newId() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return QString::number(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

double TransferJob::progress() const {
    return items_.isEmpty() ? 0.0 : double(doneCount_) / double(items_.size());
}

double TransferJob::displayProgress() const {
    if (totalBytes_ < 1)
        return progress();
    // Clamped because the bytes done can pass a total that counted unknown sizes as 0.
    return std::clamp(double(doneBytes_) / double(totalBytes_), 0.0, 1.0);
}

double TransferJob::bytesPerSecond() const {
    if (!startedTick_)
        return 0;
    // Once the job has finished, its end tick freezes the average. For example, 30,000,000 bytes
    // in 1,500 ms give 20,000,000 per second.
    const std::chrono::milliseconds end = finishedTick_.value_or(Clock::current().now());
    const double seconds = double((end - *startedTick_).count()) / 1000.0;
    if (seconds <= 0)
        return 0;
    return double(copiedBytes_) / seconds;
}

std::optional<std::chrono::seconds> TransferJob::eta() const {
    const double speed = bytesPerSecond();
    if (speed <= 0 || totalBytes_ < 1)
        return std::nullopt;
    const qint64 remaining = totalBytes_ - doneBytes_;
    if (remaining < 1)
        return std::chrono::seconds(0);
    // With 50,000,000 bytes left at 20,000,000 per second, 2.5 rounds to 3 seconds.
    return std::chrono::seconds(qint64(std::round(double(remaining) / speed)));
}

void TransferJob::cancel() {
    // Set before the hook runs, so that code called from it already sees the job as cancelled.
    cancelled_ = true;
    if (cancelHook_) {
        // The hook may be replaced while it runs; call a copy.
        const std::function<void()> hook = cancelHook_;
        hook();
    }
    // Only a queued job changes status here; a running one keeps its status until the engine ends
    // it.
    if (status_ == TransferStatus::queued) {
        status_ = TransferStatus::cancelled;
        notify();
    }
}

double TransferJob::etaSeconds() const {
    const std::optional<std::chrono::seconds> left = eta();
    return left ? double(left->count()) : -1.0;
}

QVariantList TransferJob::failures() const {
    QVariantList out;
    for (const TransferFileResult& r : results_) {
        if (r.error)
            out.append(QVariantMap{{QStringLiteral("name"), r.item ? r.item->name : QString()},
                                   {QStringLiteral("error"), *r.error}});
    }
    return out;
}

int TransferJob::errorCount() const {
    return int(std::count_if(results_.begin(), results_.end(),
                             [](const TransferFileResult& r) { return r.error.has_value(); }));
}

}  // namespace corvane
