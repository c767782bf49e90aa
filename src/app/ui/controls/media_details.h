#pragma once

#include "models/media_item.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

class DeviceProvider;
struct PhotoDatabase;

// What the preview shows about one item of the open library, looked up by
// phone path in the device session's items and formatted for the current
// language. Recomputed when the path, the language or the library changes.
//
// `rows` are the information panel's label–value rows, each a map with
// `labelKey` (translation key), `value` (text), `valueKey` (a translation key
// shown before `value`, or empty) and `mono` (fixed-width font). Rows for
// unknown dimensions, duration, location and motion video are left out; only
// a video, or a live photo with a length, has a duration.
// `albums` are {id, title} of the database albums (id 1 or more) that hold
// the item, in the database's order.
class MediaDetails : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool persian READ persian WRITE setPersian NOTIFY persianChanged)
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString type READ type NOTIFY changed)
    Q_PROPERTY(bool hidden READ hidden NOTIFY changed)
    Q_PROPERTY(bool favorite READ favorite NOTIFY changed)
    Q_PROPERTY(QString dateText READ dateText NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QVariantList albums READ albums NOTIFY changed)
    // The item as the gallery hands items to dialogs: path, name, type,
    // size, duration, favorite, hidden.
    Q_PROPERTY(QVariantMap itemMap READ itemMap NOTIFY changed)

public:
    explicit MediaDetails(QObject* parent = nullptr);

    QString path() const { return path_; }
    void setPath(const QString& path);
    bool persian() const { return persian_; }
    void setPersian(bool persian);

    bool known() const { return item_ != nullptr; }
    QString name() const;
    // "photo", "video", "livePhoto" or "other"; empty for an unknown item.
    QString type() const;
    bool hidden() const { return item_ && item_->hidden; }
    bool favorite() const { return item_ && item_->favorite; }
    // Capture date, or else the modification time, with the time of day; empty without either.
    QString dateText() const;
    QVariantList rows() const;
    QVariantList albums() const { return albums_; }
    QVariantMap itemMap() const;

    // The rows and album chips of `item`, for the panel and for tests.
    static QVariantList rowsFor(const MediaItem& item, bool persian);
    static QVariantList albumsFor(const MediaItem& item, const PhotoDatabase* db);

Q_SIGNALS:
    void pathChanged();
    void persianChanged();
    void changed();

private:
    void libraryChanged();
    void refresh();

    QString path_;
    bool persian_ = false;
    MediaItemPtr item_;
    QVariantList albums_;
    int revision_ = -1;
    const void* db_ = nullptr;
};

}  // namespace corvane
