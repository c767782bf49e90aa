#pragma once

#include "models/date_range.h"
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
    Q_PROPERTY(QString typeFilterName READ typeFilterName NOTIFY changed)
    Q_PROPERTY(QString sortName READ sortName NOTIFY changed)
    Q_PROPERTY(bool showHidden READ showHidden NOTIFY changed)
    Q_PROPERTY(bool onlyFavorites READ onlyFavorites NOTIFY changed)
    Q_PROPERTY(bool onlyNew READ onlyNew NOTIFY changed)
    Q_PROPERTY(QVariant from READ fromValue NOTIFY changed)
    Q_PROPERTY(QVariant to READ toValue NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY changed)
    Q_PROPERTY(int newCount READ newCount NOTIFY changed)
    Q_PROPERTY(bool hasActiveFilters READ hasActiveFilters NOTIFY changed)
    Q_PROPERTY(QString currentAlbumTitle READ currentAlbumTitle NOTIFY changed)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY changed)
    Q_PROPERTY(int videoCount READ videoCount NOTIFY changed)
    Q_PROPERTY(int favoriteCount READ favoriteCount NOTIFY changed)
    Q_PROPERTY(int hiddenCount READ hiddenCount NOTIFY changed)
    Q_PROPERTY(int albumsWithItemsCount READ albumsWithItemsCount NOTIFY changed)
    Q_PROPERTY(bool selectionMode READ selectionMode WRITE setSelectionModeQuietly NOTIFY changed)
    Q_PROPERTY(int selectionCount READ selectionCount NOTIFY changed)
    Q_PROPERTY(double selectedBytes READ selectedBytesValue NOTIFY changed)

public:
    // Everything the visible list depends on besides the items themselves.
    struct Filters {
        LibraryScope scope = LibraryScope::all;
        TypeFilter typeFilter = TypeFilter::all;
        SortMode sort = SortMode::newest;
        bool showHidden = true;
        bool onlyFavorites = false;
        bool onlyNew = false;  // items not yet imported to this computer
        std::optional<QDateTime> from;
        std::optional<QDateTime> to;
        QString query;  // trimmed
    };

    // `showHidden` starts from the settings' showHiddenDefault (true when no
    // settings store is given).
    LibraryProvider(DeviceProvider* device, SettingsProvider* settings, QObject* parent = nullptr);
    ~LibraryProvider() override;

    DeviceProvider* device() const { return device_; }
    SettingsProvider* settings() const { return settings_; }

    LibraryScope scope() const { return filters_.scope; }
    QString scopeName() const { return libraryScopeName(filters_.scope); }
    std::optional<qint64> albumId() const { return albumId_; }
    QVariant albumIdValue() const { return albumId_ ? QVariant(*albumId_) : QVariant(); }
    TypeFilter typeFilter() const { return filters_.typeFilter; }
    QString typeFilterName() const { return corvane::typeFilterName(filters_.typeFilter); }
    SortMode sort() const { return filters_.sort; }
    QString sortName() const { return sortModeName(filters_.sort); }
    bool showHidden() const { return filters_.showHidden; }
    bool onlyFavorites() const { return filters_.onlyFavorites; }
    bool onlyNew() const { return filters_.onlyNew; }
    std::optional<QDateTime> from() const { return filters_.from; }
    std::optional<QDateTime> to() const { return filters_.to; }
    QVariant fromValue() const { return filters_.from ? QVariant(*filters_.from) : QVariant(); }
    QVariant toValue() const { return filters_.to ? QVariant(*filters_.to) : QVariant(); }
    QString query() const { return filters_.query; }
    const Filters& filters() const { return filters_; }
    const QSet<QString>& selection() const { return selection_; }
    bool selectionMode() const { return selectionMode_; }
    int selectionCount() const { return int(selection_.size()); }
    int revision() const { return revision_; }

    // Setters: each bumps the revision and notifies.
    // The album id is kept only for the album scope.
    void setScope(LibraryScope scope, std::optional<qint64> album = std::nullopt);
    void setTypeFilter(TypeFilter filter);
    void setSort(SortMode mode);
    Q_INVOKABLE void setOnlyFavorites(bool value);
    Q_INVOKABLE void setOnlyNew(bool value);
    Q_INVOKABLE void setShowHidden(bool value);
    // Stored trimmed.
    Q_INVOKABLE void setQuery(const QString& text);
    // `from` becomes local midnight of its calendar day, `to` the last
    // millisecond (23:59:59.999 local) of its day; either may be none.
    void setDateRange(std::optional<QDateTime> from, std::optional<QDateTime> to);
    Q_INVOKABLE void clearDateRange();
    // Back to no filters (showHidden to the settings default); scope and
    // sort stay.
    Q_INVOKABLE void clearFilters();

    // QML forms: names as in libraryScopeName() etc.; dates as null or a date.
    Q_INVOKABLE void setScopeByName(const QString& scope, const QVariant& album = QVariant());
    Q_INVOKABLE void setTypeFilterByName(const QString& filter);
    Q_INVOKABLE void setSortByName(const QString& mode);
    Q_INVOKABLE void setDateRangeValues(const QVariant& from, const QVariant& to);

    // Selection: never bumps the revision, so the visible list stays.
    // Turning selection mode off empties the selection.
    Q_INVOKABLE void setSelectionMode(bool value);
    // The gallery sets the mode without a notification right before a
    // toggle or range selection, which then notifies.
    void setSelectionModeQuietly(bool value) { selectionMode_ = value; }
    // Adds or removes the item's path; an emptied selection ends selection mode.
    void toggle(const MediaItem& item);
    // Adds every visible item between the two (both included, in either
    // order). Does nothing, not even notify, unless both are visible.
    void selectRange(const MediaItem& a, const MediaItem& b);
    Q_INVOKABLE void togglePath(const QString& path);
    Q_INVOKABLE void selectRangePaths(const QString& a, const QString& b);
    Q_INVOKABLE void selectAllVisible();
    // The selection becomes every visible item not yet imported (selection
    // mode on, unless there is none).
    Q_INVOKABLE void selectNewVisible();
    Q_INVOKABLE void clearSelection();

    // The filtered and sorted device items, computed at most once per revision.
    const QList<MediaItemPtr>& visible() const;
    int visibleCount() const { return int(visible().size()); }
    // The revision the visible list was computed for: changes whenever a new
    // list is computed.
    int visibleStamp() const { return cacheStamp_; }
    // The album in view: scope album, an album id, a loaded database and an
    // album of that id; else none.
    const Album* currentAlbum() const;
    QString currentAlbumTitle() const;
    bool isSelected(const MediaItem& item) const { return selection_.contains(item.path); }
    Q_INVOKABLE bool isPathSelected(const QString& path) const { return selection_.contains(path); }
    // The visible items' paths, in order (what the preview steps through).
    Q_INVOKABLE QStringList visiblePaths() const;
    // selectedItems() as item maps for the dialogs.
    Q_INVOKABLE QVariantList selectedItemMaps() const;
    // Selected device items in device order.
    QList<MediaItemPtr> selectedItems() const;
    qint64 selectedBytes() const;
    double selectedBytesValue() const { return double(selectedBytes()); }
    bool hasActiveFilters() const;

    // The phone paths of the open library already imported to this computer
    // (the import journal decides). Closing the library, or opening another
    // phone's, empties the set. A change notifies through changed() and
    // importedChanged(); it recomputes the visible list only while the
    // "not yet imported" filter is on. Marks come one per copied item: their
    // notifications are gathered, at most one per kMarkDelayMs (the state
    // itself changes at once).
    static constexpr int kMarkDelayMs = 100;
    void setImportedPaths(QSet<QString> paths);
    void markImported(const QString& path);
    void unmarkImported(const QString& path);
    Q_INVOKABLE bool isImported(const QString& path) const { return imported_.contains(path); }
    const QSet<QString>& importedPaths() const { return imported_; }
    // Visible items not yet imported, as if the "not yet imported" filter
    // were off.
    int newCount() const;
    // How many of these paths were never imported.
    Q_INVOKABLE int notImportedCount(const QStringList& paths) const;

    // Counts over the listable items (neither trashed nor a live photo's
    // motion video), ignoring scope and filters.
    int totalCount() const;
    int videoCount() const;
    int favoriteCount() const;
    int hiddenCount() const;
    // Albums of the loaded Photos database holding at least one scanned item.
    int albumsWithItemsCount() const;

    // The visible list of `items` under `filters`, with `album` as the
    // current album (none when there is none) and `imported` as the imported
    // paths (none: nothing imported).
    static QList<MediaItemPtr> computeVisible(const QList<MediaItemPtr>& items, const Filters& filters,
                                              const Album* album, const QSet<QString>* imported = nullptr);
    // Newest-first order: later dates first, ties by path descending,
    // undated items last (and among themselves by path descending).
    static bool byDate(const MediaItem& a, const MediaItem& b);
    // An item's date for filters, sorting and sections: created, else modified.
    static std::optional<QDateTime> itemDate(const MediaItem& item) {
        return item.created ? item.created : item.modified;
    }

    // How often the visible list was computed (for benchmarks).
    int computeCount() const { return computeCount_; }

    static void setInstance(LibraryProvider* instance);
    static LibraryProvider* instance();
    static LibraryProvider* create(QQmlEngine*, QJSEngine*);

Q_SIGNALS:
    void changed();
    // The selection or selection mode changed (also sent with changed()).
    void selectionChanged();
    // The imported paths changed (sent after changed()).
    void importedChanged();

private:
    struct Counts {
        int total = 0;
        int videos = 0;
        int favorites = 0;
        int hidden = 0;
        int albums = 0;
    };

    void onDeviceChanged();
    void bump();
    // After a change of the imported set: `now` notifies at once, else
    // within kMarkDelayMs (on the current clock).
    void importedSetChanged(bool now);
    void notifyImported();
    void notifySelection();
    bool defaultShowHidden() const;
    const Counts& counts() const;
    const QList<MediaItemPtr>& deviceItems() const;

    DeviceProvider* device_;
    SettingsProvider* settings_;

    Filters filters_;
    std::optional<qint64> albumId_;
    QSet<QString> selection_;
    bool selectionMode_ = false;
    int revision_ = 0;

    // The visible list cache and what was last seen of the device session.
    mutable QList<MediaItemPtr> visibleCache_;
    mutable int cacheStamp_ = -1;
    mutable int computeCount_ = 0;
    const void* lastItems_ = nullptr;
    qsizetype lastCount_ = -1;
    const PhotoDatabase* lastDb_ = nullptr;
    int lastDeviceRevision_ = -1;
    // Bumped whenever the device's items or database changed; keys the counts.
    int deviceStamp_ = 0;

    mutable Counts counts_;
    mutable int countsStamp_ = -1;

    QSet<QString> imported_;
    int importStamp_ = 0;  // bumped at every change of imported_
    bool markPending_ = false;  // a gathered notification is on its way
    // The phone whose library was open at the last device notification
    // (empty: none).
    QString openUdid_;
    mutable int newCount_ = 0;
    mutable int newCountVisibleStamp_ = -1;
    mutable int newCountImportStamp_ = -1;
};

}  // namespace corvane
