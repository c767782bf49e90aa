/*
 * Fetches a local file for a media item asynchronously and publishes the outcome as properties.
 * start() resets the state and launches the fetch() coroutine, which waits for the thumbnail
 * service and hands its result to finish(). A generation counter ties each result to the request
 * that asked for it.
 */
#include "ui/controls/media_file.h"

#include "providers/device_provider.h"
#include "services/thumbnail_service.h"
#include "ui/controls/media_lookup.h"
#include "ui/controls/thumb_memo.h"

#include <QPointer>

#include <qcorofuture.h>

#include <exception>

namespace corvane {

MediaFile::MediaFile(QObject* parent) : QObject(parent) {}

void MediaFile::setPath(const QString& path) {
    if (path_ == path)
        return;
    path_ = path;
    Q_EMIT requestChanged();
    start();
}

void MediaFile::setKind(Kind kind) {
    if (kind_ == kind)
        return;
    kind_ = kind;
    Q_EMIT requestChanged();
    start();
}

void MediaFile::componentComplete() {
    complete_ = true;
    start();
}

void MediaFile::start() {
    // QML sets path and kind one after the other during creation; waiting for completion turns
    // these into a single request.
    if (!complete_)
        return;
    // Raised before any early return, so that even an empty or unknown path invalidates a fetch
    // still under way.
    const quint64 generation = ++generation_;
    url_ = QUrl();
    errorText_.clear();
    DeviceProvider* provider = DeviceProvider::instance();
    ThumbnailService* thumbs = provider ? provider->thumbs().get() : nullptr;
    MediaItemPtr item = thumbs && !path_.isEmpty() ? findMediaItem(provider->items(), path_) : nullptr;
    if (!item) {
        running_ = false;
        failed_ = true;
        Q_EMIT resultChanged();
        return;
    }
    running_ = true;
    failed_ = false;
    Q_EMIT resultChanged();
    fetch(generation, thumbs, std::move(item), kind_);
}

QCoro::Task<> MediaFile::fetch(quint64 generation, ThumbnailService* thumbs, MediaItemPtr item, Kind kind) {
    // The object can be destroyed while the coroutine is suspended, so no member may be touched
    // after a co_await until `self` has been checked.
    QPointer<MediaFile> self(this);
    QPointer<ThumbnailService> service(thumbs);
    std::optional<QString> file;
    QString error;
    try {
        if (kind == Thumbnail) {
            QFuture<std::optional<QString>> memo = ThumbMemo::instance().thumb(thumbs, item);
            file = co_await memo;
        } else if (kind == Preview) {
            file = co_await thumbs->preview(item);
        } else {
            file = co_await thumbs->original(item);
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    // If path A started as generation 1 and path B as 2, A's late result finds 1 against 2 and
    // leaves B's state alone.
    if (!self || self->generation_ != generation)
        co_return;
    // The library was closed or reopened meanwhile: the file belongs to another session.
    DeviceProvider* provider = DeviceProvider::instance();
    if (!service || !provider || provider->thumbs().get() != service.data()) {
        // This request is still the current one, so it must be ended here or `running` would stay
        // true.
        self->finish(std::nullopt, QString());
        co_return;
    }
    self->finish(file, error);
}

void MediaFile::finish(const std::optional<QString>& file, const QString& error) {
    running_ = false;
    failed_ = !file;
    url_ = file ? QUrl::fromLocalFile(*file) : QUrl();
    errorText_ = error;
    Q_EMIT resultChanged();
}

}  // namespace corvane
