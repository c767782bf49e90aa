/*
 * Turns the device's item list into the filtered, sorted list a view shows, and keeps the
 * selection and the set of imported paths beside it. Setters change a filter and raise revision_,
 * and visible() rebuilds its cached list when next asked if that number has moved. Device
 * notifications come in through onDeviceChanged(), which separates real list changes from mere
 * progress, prunes the selection and drops imported paths when their library closes. Separate
 * stamps for device content and imported paths let the totals and the new-item count be cached
 * independently. New code that alters an input of the list must raise revision_, or visible()
 * keeps returning the old one.
 */
#include "providers/library_provider.h"

#include "core/async/clock.h"
#include "models/media_item_map.h"
#include "providers/device_provider.h"
#include "providers/settings_provider.h"

#include <QJSEngine>
#include <QPointer>

#include <algorithm>
#include <limits>
#include <vector>

namespace corvane {

namespace {
QPointer<LibraryProvider> g_instance;

// The totals in counts() cover just these items. A paired video is the motion part of another
// item, so counting it would count one picture twice.
bool listable(const MediaItem& item) { return !item.trashed && !item.isPairedVideo; }

// deviceItems() returns a reference, so the empty list used when there is no device has to outlive
// the call.
const QList<MediaItemPtr>& noItems() {
    static const QList<MediaItemPtr> empty;
    return empty;
}

// Missing, null and unconvertible values all become nullopt, which setDateRange() treats as an
// open end.
std::optional<QDateTime> fromVariant(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const QDateTime t = value.toDateTime();
    return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
}

// One kept item with its sort date taken once, so that sorting compares
// integers instead of converting local times on every comparison.
struct Entry {
    const MediaItemPtr* item;
    qint64 ms;
    bool dated;
};

// Newest first; undated after dated; ties by path descending.
bool newerFirst(const Entry& a, const Entry& b) {
    if (a.dated != b.dated)
        return a.dated;
    if (a.dated && a.ms != b.ms)
        return a.ms > b.ms;
    return (*a.item)->path > (*b.item)->path;
}
}  // namespace

// A null device gives an empty library and null settings show hidden items. The setting is read
// here and again in clearFilters(), so a later change to it does not alter the current filter by
// itself.
LibraryProvider::LibraryProvider(DeviceProvider* device, SettingsProvider* settings, QObject* parent)
    : QObject(parent), device_(device), settings_(settings) {
    filters_.showHidden = defaultShowHidden();
    if (device_)
        connect(device_, &DeviceProvider::changed, this, &LibraryProvider::onDeviceChanged);
}

LibraryProvider::~LibraryProvider() = default;

bool LibraryProvider::defaultShowHidden() const { return settings_ ? settings_->showHiddenDefault() : true; }

const QList<MediaItemPtr>& LibraryProvider::deviceItems() const {
    return device_ ? device_->items() : noItems();
}

// Call after the filter fields are written: listeners of changed() may read visible() at once, and
// the raised revision_ makes that read rebuild the list.
void LibraryProvider::bump() {
    ++revision_;
    Q_EMIT changed();
}

// revision_ stays as it is because the selection has no part in the visible list, so selecting
// items does not cost a new filter and sort.
void LibraryProvider::notifySelection() {
    Q_EMIT selectionChanged();
    Q_EMIT changed();
}

// The album id is kept for the album scope alone. In that scope a missing or unknown id gives an
// empty list, not the whole library.
void LibraryProvider::setScope(LibraryScope scope, std::optional<qint64> album) {
    filters_.scope = scope;
    albumId_ = scope == LibraryScope::album ? album : std::nullopt;
    bump();
}

void LibraryProvider::setTypeFilter(TypeFilter filter) {
    filters_.typeFilter = filter;
    bump();
}

void LibraryProvider::setSort(SortMode mode) {
    filters_.sort = mode;
    bump();
}

void LibraryProvider::setOnlyFavorites(bool value) {
    filters_.onlyFavorites = value;
    bump();
}

void LibraryProvider::setOnlyNew(bool value) {
    filters_.onlyNew = value;
    bump();
}

void LibraryProvider::setShowHidden(bool value) {
    filters_.showHidden = value;
    bump();
}

void LibraryProvider::setQuery(const QString& text) {
    filters_.query = text.trimmed();
    bump();
}

// Both bounds widen to whole local days, so the last day is included. From 3 May 14:20 to 5 May
// 09:00 becomes 3 May 00:00:00.000 through 5 May 23:59:59.999. An absent or invalid bound leaves
// that side open.
void LibraryProvider::setDateRange(std::optional<QDateTime> from, std::optional<QDateTime> to) {
    const auto dayStart = [](const std::optional<QDateTime>& t) -> std::optional<QDateTime> {
        if (!t || !t->isValid())
            return std::nullopt;
        return QDateTime(t->date(), QTime(0, 0), Qt::LocalTime);
    };
    const auto dayEnd = [](const std::optional<QDateTime>& t) -> std::optional<QDateTime> {
        if (!t || !t->isValid())
            return std::nullopt;
        return QDateTime(t->date(), QTime(23, 59, 59, 999), Qt::LocalTime);
    };
    filters_.from = dayStart(from);
    filters_.to = dayEnd(to);
    bump();
}

void LibraryProvider::clearDateRange() { setDateRange(std::nullopt, std::nullopt); }

// Scope, album, sort order and selection are left alone. The fields are written directly so that
// listeners get one notification for the whole reset instead of one per filter.
void LibraryProvider::clearFilters() {
    filters_.typeFilter = TypeFilter::all;
    filters_.onlyFavorites = false;
    filters_.onlyNew = false;
    filters_.from.reset();
    filters_.to.reset();
    filters_.query.clear();
    filters_.showHidden = defaultShowHidden();
    bump();
}

// An unknown scope name changes nothing. An album value that is not a number counts as no album:
// "12" gives id 12, "abc" gives none.
void LibraryProvider::setScopeByName(const QString& scope, const QVariant& album) {
    const auto parsed = libraryScopeFromName(scope);
    if (!parsed)
        return;
    bool ok = false;
    const qint64 id = album.toLongLong(&ok);
    setScope(*parsed, album.isValid() && !album.isNull() && ok ? std::optional<qint64>(id) : std::nullopt);
}

void LibraryProvider::setTypeFilterByName(const QString& filter) {
    if (const auto parsed = typeFilterFromName(filter))
        setTypeFilter(*parsed);
}

void LibraryProvider::setSortByName(const QString& mode) {
    if (const auto parsed = sortModeFromName(mode))
        setSort(*parsed);
}

void LibraryProvider::setDateRangeValues(const QVariant& from, const QVariant& to) {
    setDateRange(fromVariant(from), fromVariant(to));
}

// Leaving the mode drops the selection; entering it keeps whatever is already selected.
void LibraryProvider::setSelectionMode(bool value) {
    selectionMode_ = value;
    if (!value)
        selection_.clear();
    notifySelection();
}

void LibraryProvider::toggle(const MediaItem& item) { togglePath(item.path); }

// remove() returns false when the path was not selected, and that is the case to add it. Taking
// away the last path also ends selection mode, but adding one does not start it.
void LibraryProvider::togglePath(const QString& path) {
    if (!selection_.remove(path))
        selection_.insert(path);
    if (selection_.isEmpty())
        selectionMode_ = false;
    notifySelection();
}

void LibraryProvider::selectRange(const MediaItem& a, const MediaItem& b) { selectRangePaths(a.path, b.path); }

// The range follows the current visible order, and the ends may come in either order: a at index 5
// and b at index 2 select indexes 2 to 5, four items. It adds to the existing selection. If either
// end is filtered out or gone, nothing changes and no signal is sent.
void LibraryProvider::selectRangePaths(const QString& a, const QString& b) {
    const QList<MediaItemPtr>& list = visible();
    qsizetype ia = -1;
    qsizetype ib = -1;
    for (qsizetype i = 0; i < list.size() && (ia < 0 || ib < 0); ++i) {
        if (ia < 0 && list[i]->path == a)
            ia = i;
        if (ib < 0 && list[i]->path == b)
            ib = i;
    }
    if (ia < 0 || ib < 0)
        return;
    for (qsizetype i = std::min(ia, ib); i <= std::max(ia, ib); ++i)
        selection_.insert(list[i]->path);
    notifySelection();
}

// Adds to the selection, so items chosen earlier under other filters stay in it. Selection mode
// starts even if the list is empty.
void LibraryProvider::selectAllVisible() {
    for (const MediaItemPtr& item : visible())
        selection_.insert(item->path);
    selectionMode_ = true;
    notifySelection();
}

// Replaces the selection, unlike selectAllVisible(), and leaves selection mode off when everything
// visible is already imported.
void LibraryProvider::selectNewVisible() {
    selection_.clear();
    for (const MediaItemPtr& item : visible())
        if (!imported_.contains(item->path))
            selection_.insert(item->path);
    selectionMode_ = !selection_.isEmpty();
    notifySelection();
}

void LibraryProvider::clearSelection() {
    selection_.clear();
    selectionMode_ = false;
    notifySelection();
}

// Runs on each device notification, including those that leave the list as it was. device_ is used
// unchecked because the constructor connects this slot for a non-null device alone.
void LibraryProvider::onDeviceChanged() {
    // Imported paths belong to one phone's open library.
    const QString openUdid = device_->libraryOpen() ? device_->selectedUdidText() : QString();
    bool importedCleared = false;
    if (openUdid != openUdid_) {
        const bool closed = !openUdid_.isEmpty();
        openUdid_ = openUdid;
        // Paths are dropped when a known library closes or gives way to another phone's. Going
        // from no library to an open one keeps them, since they may have been set for the library
        // just opening. The signal waits until the list and selection below are up to date.
        if (closed && !imported_.isEmpty()) {
            imported_.clear();
            ++importStamp_;
            if (filters_.onlyNew)
                ++revision_;
            importedCleared = true;
        }
    }
    const QList<MediaItemPtr>& items = device_->items();
    const void* itemsId = items.constData();
    const PhotoDatabase* db = device_->photoDb().get();
    // The list counts as unchanged when revision, data address, size and database all match the
    // last call. The stored addresses are compared, not dereferenced. In that case changed() is
    // still passed on, but the cached list and totals survive.
    if (device_->libraryRevision() == lastDeviceRevision_ && itemsId == lastItems_ && items.size() == lastCount_ &&
        db == lastDb_) {
        Q_EMIT changed();
        if (importedCleared)
            Q_EMIT importedChanged();
        return;
    }
    lastDeviceRevision_ = device_->libraryRevision();
    lastItems_ = itemsId;
    lastCount_ = items.size();
    lastDb_ = db;
    ++deviceStamp_;
    ++revision_;
    // Paths no longer on the device leave the selection, so it cannot hold deleted items. Items
    // merely hidden by a filter stay selected.
    if (!selection_.isEmpty()) {
        QSet<QString> paths;
        paths.reserve(items.size());
        for (const MediaItemPtr& item : items)
            paths.insert(item->path);
        const qsizetype before = selection_.size();
        selection_.intersect(paths);
        if (selection_.isEmpty())
            selectionMode_ = false;
        // intersect() can only shrink the set, so comparing sizes is enough to detect a change.
        if (selection_.size() != before)
            Q_EMIT selectionChanged();
    }
    Q_EMIT changed();
    if (importedCleared)
        Q_EMIT importedChanged();
}

// Looked up by id on each call rather than stored, because the database and its albums may be
// replaced. Null means another scope, no database, or an id that is no longer there.
const Album* LibraryProvider::currentAlbum() const {
    if (filters_.scope != LibraryScope::album || !albumId_ || !device_)
        return nullptr;
    const auto db = device_->photoDb();
    if (!db)
        return nullptr;
    for (const Album& album : db->albums)
        if (album.id == *albumId_)
            return &album;
    return nullptr;
}

QString LibraryProvider::currentAlbumTitle() const {
    const Album* album = currentAlbum();
    return album ? album->title : QString();
}

// The returned reference is to the cache, so its contents change at the next rebuild. Callers that
// keep the list across a filter or device change need a copy.
const QList<MediaItemPtr>& LibraryProvider::visible() const {
    if (cacheStamp_ == revision_)
        return visibleCache_;
    visibleCache_ = computeVisible(deviceItems(), filters_, currentAlbum(), &imported_);
    cacheStamp_ = revision_;
    ++computeCount_;
    return visibleCache_;
}

// Works from its arguments alone. The kept entries point into items, so that list must stay
// unchanged until the result is built. A null imported set switches the new-items filter off.
QList<MediaItemPtr> LibraryProvider::computeVisible(const QList<MediaItemPtr>& items, const Filters& f,
                                                    const Album* album, const QSet<QString>* imported) {
    const QString& query = f.query;
    // Trashed items appear in just one place, the album of the recentlyDeleted kind; the other
    // scopes and albums drop them.
    const bool showTrashed =
        f.scope == LibraryScope::album && album && album->kind == AlbumKind::recentlyDeleted;
    const bool byDateRange = f.from || f.to;
    // An open side takes the extreme of qint64, so the range test below needs no special case for
    // it.
    const qint64 fromMs = f.from ? f.from->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    const qint64 toMs = f.to ? f.to->toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    const bool dateSort = f.sort == SortMode::newest || f.sort == SortMode::oldest;

    std::vector<Entry> kept;
    kept.reserve(size_t(items.size()));
    for (const MediaItemPtr& ptr : items) {
        const MediaItem& item = *ptr;
        if (item.isPairedVideo)
            continue;
        if (item.trashed && !showTrashed)
            continue;
        // Applied inside each scope rather than up front, because the hidden scope must show
        // hidden items even while showHidden is off.
        const bool hiddenDropped = item.hidden && !f.showHidden;
        switch (f.scope) {
        case LibraryScope::album:
            if (!album || hiddenDropped || !album->assetKeys.contains(item.dbKey()))
                continue;
            break;
        case LibraryScope::hidden:
            if (!item.hidden)
                continue;
            break;
        case LibraryScope::favorites:
            if (!item.favorite || hiddenDropped)
                continue;
            break;
        case LibraryScope::videos:
            if (item.type != MediaType::video || hiddenDropped)
                continue;
            break;
        case LibraryScope::all:
            if (hiddenDropped)
                continue;
            break;
        }
        switch (f.typeFilter) {
        case TypeFilter::photos:
            if (item.type != MediaType::photo && item.type != MediaType::livePhoto)
                continue;
            break;
        case TypeFilter::videos:
            if (item.type != MediaType::video)
                continue;
            break;
        case TypeFilter::live:
            if (item.type != MediaType::livePhoto)
                continue;
            break;
        case TypeFilter::all:
            break;
        }
        if (f.onlyFavorites && !item.favorite)
            continue;
        if (f.onlyNew && imported && imported->contains(item.path))
            continue;
        // Case-insensitive without building a lower-cased copy of each name.
        if (!query.isEmpty() && !item.name.contains(query, Qt::CaseInsensitive))
            continue;
        Entry entry{&ptr, 0, false};
        // The date is worked out just when the range or the sort needs it. Under name or size
        // order without a range, entries stay marked undated, which those sorts do not read.
        if (byDateRange || dateSort) {
            const qint64 ms = item.effectiveDateMs();
            if (ms != MediaItem::kUndatedMs) {
                entry.dated = true;
                entry.ms = ms;
            }
        }
        // Any bound, even a single one, also removes undated items. Both bounds are inclusive.
        if (byDateRange && (!entry.dated || entry.ms < fromMs || entry.ms > toMs))
            continue;
        kept.push_back(entry);
    }

    switch (f.sort) {
    case SortMode::newest:
        std::sort(kept.begin(), kept.end(), newerFirst);
        break;
    case SortMode::oldest:
        // Swapping the arguments gives the exact reverse of newest first: undated items lead, and
        // equal dates go by path ascending.
        std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return newerFirst(b, a); });
        break;
    case SortMode::name:
        // Names and sizes often repeat, and the stable sort keeps equal ones in device order. The
        // comparison is case-sensitive, so "Z" comes before "a", although the search above ignores
        // case.
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Entry& a, const Entry& b) { return (*a.item)->name < (*b.item)->name; });
        break;
    case SortMode::size:
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Entry& a, const Entry& b) { return (*a.item)->size > (*b.item)->size; });
        break;
    }

    QList<MediaItemPtr> result;
    result.reserve(qsizetype(kept.size()));
    for (const Entry& entry : kept)
        result.append(*entry.item);
    return result;
}

// Ranks two bare items by the rule of newerFirst(), but reads both dates on each call, which is
// why the large sort above uses prepared entries.
bool LibraryProvider::byDate(const MediaItem& a, const MediaItem& b) {
    const auto da = itemDate(a);
    const auto db = itemDate(b);
    if (!da && !db)
        return a.path > b.path;
    if (!da)
        return false;
    if (!db)
        return true;
    if (*da != *db)
        return *da > *db;
    return a.path > b.path;
}

QStringList LibraryProvider::visiblePaths() const {
    QStringList paths;
    paths.reserve(visible().size());
    for (const MediaItemPtr& item : visible())
        paths.append(item->path);
    return paths;
}

QVariantList LibraryProvider::selectedItemMaps() const {
    QVariantList maps;
    for (const MediaItemPtr& item : selectedItems())
        maps.append(mediaItemMap(*item));
    return maps;
}

// The result follows device order, not the visible order, and includes selected items that the
// current filters hide.
QList<MediaItemPtr> LibraryProvider::selectedItems() const {
    QList<MediaItemPtr> out;
    if (selection_.isEmpty())
        return out;
    for (const MediaItemPtr& item : deviceItems())
        if (selection_.contains(item->path))
            out.append(item);
    return out;
}

qint64 LibraryProvider::selectedBytes() const {
    qint64 sum = 0;
    for (const MediaItemPtr& item : selectedItems())
        sum += item->size;
    return sum;
}

// Scope and sort order do not count as filters. Hiding hidden items does, except in the hidden
// scope, where that switch has no effect.
bool LibraryProvider::hasActiveFilters() const {
    return filters_.typeFilter != TypeFilter::all || filters_.onlyFavorites || filters_.onlyNew || filters_.from ||
           filters_.to || !filters_.query.isEmpty() || (!filters_.showHidden && filters_.scope != LibraryScope::hidden);
}

void LibraryProvider::setImportedPaths(QSet<QString> paths) {
    // A set given as a library opens belongs to it, even when the device's
    // notification of the opening has not arrived yet.
    if (device_)
        openUdid_ = device_->libraryOpen() ? device_->selectedUdidText() : QString();
    // An equal set is ignored, so repeating a lookup that finds nothing new neither rebuilds the
    // list nor notifies anyone.
    if (paths == imported_)
        return;
    imported_ = std::move(paths);
    importedSetChanged(true);
}

void LibraryProvider::markImported(const QString& path) {
    if (path.isEmpty() || imported_.contains(path))
        return;
    imported_.insert(path);
    importedSetChanged(false);
}

void LibraryProvider::unmarkImported(const QString& path) {
    if (!imported_.remove(path))
        return;
    importedSetChanged(false);
}

// The stamps move at once, so a read before the delayed signal already gives the new state. With
// now set, listeners are told immediately; single marks are gathered.
void LibraryProvider::importedSetChanged(bool now) {
    ++importStamp_;
    // The visible list depends on the set only through the filter.
    if (filters_.onlyNew)
        ++revision_;
    if (now) {
        notifyImported();
        return;
    }
    // Marks that arrive while a notification is waiting share it: three files finished within
    // kMarkDelayMs lead to one pair of signals instead of three.
    if (markPending_)
        return;
    markPending_ = true;
    Clock::current().callAfter(std::chrono::milliseconds(kMarkDelayMs), this, [this] {
        // A full replacement in the meantime has already notified and cleared the flag, so this
        // call then has nothing left to do.
        if (markPending_)
            notifyImported();
    });
}

void LibraryProvider::notifyImported() {
    markPending_ = false;
    Q_EMIT changed();
    Q_EMIT importedChanged();
}

int LibraryProvider::newCount() const {
    // Must come before the stamps are compared, because visible() is what brings cacheStamp_ up to
    // date.
    const QList<MediaItemPtr>& list = visible();
    // The filter has already removed imported items, so each one left is new.
    if (filters_.onlyNew)
        return int(list.size());
    // The count depends on both the visible list and the imported set, so a change in either stamp
    // makes it stale.
    if (newCountVisibleStamp_ != cacheStamp_ || newCountImportStamp_ != importStamp_) {
        int count = 0;
        if (imported_.isEmpty()) {
            count = int(list.size());
        } else {
            for (const MediaItemPtr& item : list)
                count += imported_.contains(item->path) ? 0 : 1;
        }
        newCount_ = count;
        newCountVisibleStamp_ = cacheStamp_;
        newCountImportStamp_ = importStamp_;
    }
    return newCount_;
}

int LibraryProvider::notImportedCount(const QStringList& paths) const {
    int count = 0;
    for (const QString& path : paths)
        count += imported_.contains(path) ? 0 : 1;
    return count;
}

// Covers the whole library whatever the filters, so the device stamp alone decides when to
// recount. The figures overlap: a hidden favourite video raises total, videos, favorites and
// hidden by one each.
const LibraryProvider::Counts& LibraryProvider::counts() const {
    if (countsStamp_ == deviceStamp_)
        return counts_;
    Counts c;
    if (device_) {
        QSet<QString> keys;
        const auto db = device_->photoDb();
        for (const MediaItemPtr& item : device_->items()) {
            if (!listable(*item))
                continue;
            ++c.total;
            c.videos += item->type == MediaType::video ? 1 : 0;
            c.favorites += item->favorite ? 1 : 0;
            c.hidden += item->hidden ? 1 : 0;
            if (db)
                keys.insert(item->dbKey());
        }
        if (db) {
            for (const Album& album : db->albums) {
                // An album counts once it holds at least one listable item. One whose assets are
                // all trashed or absent from the list is left out, and without a database the
                // album count stays 0.
                const bool holdsItem = std::any_of(album.assetKeys.begin(), album.assetKeys.end(),
                                                   [&keys](const QString& key) { return keys.contains(key); });
                c.albums += holdsItem ? 1 : 0;
            }
        }
    }
    counts_ = c;
    countsStamp_ = deviceStamp_;
    return counts_;
}

int LibraryProvider::totalCount() const { return counts().total; }
int LibraryProvider::videoCount() const { return counts().videos; }
int LibraryProvider::favoriteCount() const { return counts().favorites; }
int LibraryProvider::hiddenCount() const { return counts().hidden; }
int LibraryProvider::albumsWithItemsCount() const { return counts().albums; }

void LibraryProvider::setInstance(LibraryProvider* instance) { g_instance = instance; }

LibraryProvider* LibraryProvider::instance() { return g_instance; }

LibraryProvider* LibraryProvider::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine could take ownership of the returned object and delete it while
    // C++ code still uses it.
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

}  // namespace corvane
