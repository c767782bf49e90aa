#pragma once

#include "models/media_item.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace corvane {

class ThumbnailService;

// The application-wide memo of thumbnail requests: each item's thumbnail is
// asked of the thumbnail service once, and the pending or finished operation
// is handed to every tile that shows the item. Results, none and errors
// included, stay until another service is given or the memo is cleared, so
// scrolling never repeats work.
class ThumbMemo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static ThumbMemo& instance();
    static ThumbMemo* create(QQmlEngine*, QJSEngine*);

    // The memoised thumbnail operation of the item (a finished none when
    // there is no service). A service other than the one held (a newly
    // opened library) first empties the memo.
    QFuture<std::optional<QString>> thumb(ThumbnailService* thumbnails, const MediaItemPtr& item);

    // Forgets every held operation (after the thumbnail cache was cleared).
    Q_INVOKABLE void clear();

    int size() const { return static_cast<int>(held_.size()); }

private:
    ThumbMemo() = default;

    // A guarded pointer, so that a new service created at the address of a
    // destroyed one is still seen as new.
    QPointer<ThumbnailService> service_;
    QHash<QString, QFuture<std::optional<QString>>> held_;
};

}  // namespace corvane
