/*
 * Shares one future per item path between callers, so a second request joins the first even while
 * it is still pending.
 */
#include "ui/controls/thumb_memo.h"

#include "core/async/task_future.h"
#include "services/thumbnail_service.h"

#include <QQmlEngine>

namespace corvane {

ThumbMemo& ThumbMemo::instance() {
    // Allocated once and never deleted, so it stays valid during static destruction.
    static ThumbMemo* memo = new ThumbMemo();
    return *memo;
}

ThumbMemo* ThumbMemo::create(QQmlEngine*, QJSEngine*) {
    ThumbMemo* memo = &instance();
    // Without this the QML engine would take ownership and delete an object that C++ callers still
    // use.
    QQmlEngine::setObjectOwnership(memo, QQmlEngine::CppOwnership);
    return memo;
}

QFuture<std::optional<QString>> ThumbMemo::thumb(ThumbnailService* thumbnails, const MediaItemPtr& item) {
    if (!thumbnails || !item)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    if (service_.isNull() || service_.data() != thumbnails) {
        service_ = thumbnails;
        held_.clear();
    }
    const auto it = held_.constFind(item->path);
    if (it != held_.cend())
        return *it;
    QFuture<std::optional<QString>> operation = toFuture(thumbnails->thumbnail(item));
    held_.insert(item->path, operation);
    return operation;
}

// Callers that already hold a copy of a future still get its result; only later requests ask the
// service again.
void ThumbMemo::clear() {
    held_.clear();
}

}  // namespace corvane
