/*
 * Turns a path and index into a thumbnail state for QML. A setter calls schedule(), which queues
 * start(); that resolves the item, asks the memo for its future and either finishes at once or
 * waits with a watcher. Both routes end in finish() and setState(). The generation counter ties a
 * waiting result to the request that asked for it.
 */
#include "ui/controls/thumb_request.h"

#include "providers/device_provider.h"
#include "providers/library_provider.h"
#include "services/thumbnail_service.h"
#include "ui/controls/thumb_memo.h"

namespace corvane {

namespace {
// Guarded pointers: once an override is destroyed it reads as null and the application's own
// object is used again.
QPointer<LibraryProvider> libraryOverride;
QPointer<ThumbnailService> serviceOverride;
}  // namespace

ThumbRequest::ThumbRequest(QObject* parent) : QObject(parent) {}

ThumbRequest::~ThumbRequest() = default;

void ThumbRequest::setLibraryOverride(LibraryProvider* library) {
    libraryOverride = library;
}

void ThumbRequest::setServiceOverride(ThumbnailService* service) {
    serviceOverride = service;
}

void ThumbRequest::setPath(const QString& path) {
    if (path == path_)
        return;
    path_ = path;
    Q_EMIT pathChanged();
    schedule();
}

void ThumbRequest::setIndex(int index) {
    if (index == index_)
        return;
    index_ = index;
    Q_EMIT indexChanged();
    schedule();
}

void ThumbRequest::schedule() {
    // A reused tile gets its new item: whatever the old one awaited is void.
    ++generation_;
    watcher_.reset();
    // Setting path and then index raises the generation twice but queues one start(), which sees
    // both values. Until it runs, the state still describes the previous item.
    if (scheduled_)
        return;
    scheduled_ = true;
    QMetaObject::invokeMethod(this, &ThumbRequest::start, Qt::QueuedConnection);
}

// Tries the index first and accepts it only if the path there matches, since the visible list may
// have changed. Returns null for an empty path, no library or no match.
MediaItemPtr ThumbRequest::resolve() const {
    if (path_.isEmpty())
        return nullptr;
    LibraryProvider* library = libraryOverride ? libraryOverride.data() : LibraryProvider::instance();
    if (!library)
        return nullptr;
    const QList<MediaItemPtr>& visible = library->visible();
    if (index_ >= 0 && index_ < visible.size() && visible[index_]->path == path_)
        return visible[index_];
    // The index was stale: look the item up among all the session's items.
    if (DeviceProvider* device = library->device()) {
        for (const MediaItemPtr& item : device->items())
            if (item->path == path_)
                return item;
    }
    return nullptr;
}

void ThumbRequest::start() {
    // Cleared before any signal is emitted, so a handler that changes the path or index can queue
    // another start.
    scheduled_ = false;
    ThumbnailService* service = serviceOverride.data();
    if (!service && DeviceProvider::instance())
        service = DeviceProvider::instance()->thumbs().get();
    const MediaItemPtr item = service ? resolve() : nullptr;
    if (!item) {
        setState(Status::none, QUrl(), false);
        return;
    }
    const QFuture<std::optional<QString>> future = ThumbMemo::instance().thumb(service, item);
    if (future.isFinished()) {
        finish(future, true);
        return;
    }
    setState(Status::loading, QUrl(), false);
    watcher_ = std::make_unique<QFutureWatcher<std::optional<QString>>>();
    const quint64 mine = generation_;
    // Connected before setFuture() so that a future finishing in the meantime is not missed. The
    // generation check drops a result whose request has been superseded.
    connect(watcher_.get(), &QFutureWatcherBase::finished, this, [this, mine, future] {
        if (mine == generation_)
            finish(future, false);
    });
    watcher_->setFuture(future);
}

void ThumbRequest::finish(const QFuture<std::optional<QString>>& future, bool synchronous) {
    std::optional<QString> file;
    try {
        // A cancelled operation can finish with no result, and reading one would then be invalid;
        // the file stays unset and the status becomes failed.
        if (future.isValid() && future.resultCount() > 0)
            file = future.result();
    } catch (...) {
        // A failed operation shows the placeholder; the memo keeps the failure.
        file.reset();
    }
    if (file && !file->isEmpty())
        setState(Status::ready, QUrl::fromLocalFile(*file), synchronous);
    else
        setState(Status::failed, QUrl(), false);
}

// One signal covers the three values, so they are stored together before it is emitted and
// handlers never see a mix of old and new.
void ThumbRequest::setState(Status status, const QUrl& source, bool synchronous) {
    if (status == status_ && source == source_ && synchronous == synchronous_)
        return;
    status_ = status;
    source_ = source;
    synchronous_ = synchronous;
    Q_EMIT stateChanged();
}

}  // namespace corvane
