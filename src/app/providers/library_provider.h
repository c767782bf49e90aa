#pragma once

#include "models/library_filters.h"
#include "models/media_item.h"
#include "models/photo_database.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace corvane {

class DeviceProvider;
class SettingsProvider;

// The user's view of the library: scope, filters, sort and selection (as
// phone paths) over the device session's items, with the counts the sidebar
// shows. Owns no media. QML reaches the start-up instance as the singleton
// `LibraryProvider`.
class LibraryProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString scopeName READ scopeName NOTIFY changed)
    Q_PROPERTY(QVariant albumId READ albumIdValue NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY changed)
    Q_PROPERTY(int videoCount READ videoCount NOTIFY changed)
    Q_PROPERTY(int favoriteCount READ favoriteCount NOTIFY changed)
    Q_PROPERTY(int hiddenCount READ hiddenCount NOTIFY changed)
    Q_PROPERTY(int albumsWithItemsCount READ albumsWithItemsCount NOTIFY changed)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY changed)
    Q_PROPERTY(int selectionCount READ selectionCount NOTIFY changed)

public:
    // `showHidden` starts from the settings' showHiddenDefault (true when no
    // settings store is given).
    LibraryProvider(DeviceProvider* device, SettingsProvider* settings, QObject* parent = nullptr);
    ~LibraryProvider() override;

    DeviceProvider* device() const { return device_; }
    SettingsProvider* settings() const { return settings_; }

    LibraryScope scope() const { return scope_; }
    QString scopeName() const { return libraryScopeName(scope_); }
    std::optional<qint64> albumId() const { return albumId_; }
    QVariant albumIdValue() const { return albumId_ ? QVariant(*albumId_) : QVariant(); }
    TypeFilter typeFilter() const { return typeFilter_; }
    SortMode sort() const { return sort_; }
    bool showHidden() const { return showHidden_; }
    bool onlyFavorites() const { return onlyFavorites_; }
    std::optional<QDateTime> from() const { return from_; }
    std::optional<QDateTime> to() const { return to_; }
    QString query() const { return query_; }
    const QSet<QString>& selection() const { return selection_; }
    bool selectionMode() const { return selectionMode_; }
    int selectionCount() const { return int(selection_.size()); }
    int revision() const { return revision_; }

    // Sets the scope; the album id is kept only for the album scope. Bumps
    // the revision and notifies.
    void setScope(LibraryScope scope, std::optional<qint64> album = std::nullopt);
    // QML form: scope by name ("all", "videos", ...), album id or null.
    Q_INVOKABLE void setScopeByName(const QString& scope, const QVariant& album = QVariant());

    // Counts over the listable items (neither trashed nor a live photo's
    // motion video), ignoring scope and filters.
    int totalCount() const;
    int videoCount() const;
    int favoriteCount() const;
    int hiddenCount() const;
    // Albums of the loaded Photos database holding at least one scanned item.
    int albumsWithItemsCount() const;

    static void setInstance(LibraryProvider* instance);
    static LibraryProvider* instance();
    static LibraryProvider* create(QQmlEngine*, QJSEngine*);

Q_SIGNALS:
    void changed();

private:
    struct Counts {
        int total = 0;
        int videos = 0;
        int favorites = 0;
        int hidden = 0;
        int albums = 0;
    };

    void onDeviceChanged();
    const Counts& counts() const;

    DeviceProvider* device_;
    SettingsProvider* settings_;

    LibraryScope scope_ = LibraryScope::all;
    std::optional<qint64> albumId_;
    TypeFilter typeFilter_ = TypeFilter::all;
    SortMode sort_ = SortMode::newest;
    bool showHidden_ = true;
    bool onlyFavorites_ = false;
    std::optional<QDateTime> from_;
    std::optional<QDateTime> to_;
    QString query_;
    QSet<QString> selection_;
    bool selectionMode_ = false;
    int revision_ = 0;

    // The visible list cache and what was last seen of the device session.
    QList<MediaItemPtr> visibleCache_;
    int cacheStamp_ = -1;
    const void* lastItems_ = nullptr;
    qsizetype lastCount_ = -1;
    const PhotoDatabase* lastDb_ = nullptr;
    int lastDeviceRevision_ = -1;

    // Counts are computed at most once per device library revision.
    mutable Counts counts_;
    mutable int countsStamp_ = -1;
};

}  // namespace corvane
