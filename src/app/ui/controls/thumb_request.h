#pragma once

#include "models/media_item.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace corvane {

class LibraryProvider;
class ThumbnailService;

// One tile's thumbnail: the memoised operation (ThumbMemo) of the item at
// `path`, asked for once per item, with its state for QML. `index` is where
// the item stands in the library's visible list, so the item is found
// without a search; the request starts once both are set, after the current
// event. A result that arrives after the tile moved on to another item is
// dropped. QML: ThumbRequest { path: ...; index: ... } and an Image whose
// source is `source`.
class ThumbRequest : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY stateChanged)
    // The file was there when the request started (no fade-in).
    Q_PROPERTY(bool synchronous READ synchronous NOTIFY stateChanged)

public:
    // none: no library open or no such item; failed: finished without a file.
    enum class Status { none, loading, ready, failed };
    Q_ENUM(Status)

    explicit ThumbRequest(QObject* parent = nullptr);
    ~ThumbRequest() override;

    QString path() const { return path_; }
    void setPath(const QString& path);
    int index() const { return index_; }
    void setIndex(int index);
    Status status() const { return status_; }
    bool loading() const { return status_ == Status::loading; }
    QUrl source() const { return source_; }
    bool synchronous() const { return synchronous_; }

    // Test seams: the library the item is looked up in and the service asked
    // (default: the application's library and the session's service).
    static void setLibraryOverride(LibraryProvider* library);
    static void setServiceOverride(ThumbnailService* service);

Q_SIGNALS:
    void pathChanged();
    void indexChanged();
    void stateChanged();

private:
    void schedule();
    void start();
    void finish(const QFuture<std::optional<QString>>& future, bool synchronous);
    void setState(Status status, const QUrl& source, bool synchronous);
    MediaItemPtr resolve() const;

    QString path_;
    int index_ = -1;
    Status status_ = Status::none;
    QUrl source_;
    bool synchronous_ = false;
    bool scheduled_ = false;
    quint64 generation_ = 0;
    std::unique_ptr<QFutureWatcher<std::optional<QString>>> watcher_;
};

}  // namespace corvane
