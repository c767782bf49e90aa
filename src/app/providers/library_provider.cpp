#include "providers/library_provider.h"

#include "providers/device_provider.h"

#include <QJSEngine>
#include <QPointer>

namespace corvane {

namespace {
QPointer<LibraryProvider> g_instance;

bool listable(const MediaItem& item) { return !item.trashed && !item.isPairedVideo; }
}  // namespace

LibraryProvider::LibraryProvider(DeviceProvider* device, SettingsProvider* settings, QObject* parent)
    : QObject(parent), device_(device), settings_(settings) {
    if (device_)
        connect(device_, &DeviceProvider::changed, this, &LibraryProvider::onDeviceChanged);
}

LibraryProvider::~LibraryProvider() = default;

void LibraryProvider::setScope(LibraryScope scope, std::optional<qint64> album) {
    scope_ = scope;
    albumId_ = scope == LibraryScope::album ? album : std::nullopt;
    ++revision_;
    Q_EMIT changed();
}

void LibraryProvider::setScopeByName(const QString& scope, const QVariant& album) {
    const auto parsed = libraryScopeFromName(scope);
    if (!parsed)
        return;
    bool ok = false;
    const qint64 id = album.toLongLong(&ok);
    setScope(*parsed, album.isValid() && !album.isNull() && ok ? std::optional<qint64>(id) : std::nullopt);
}

void LibraryProvider::onDeviceChanged() {
    const QList<MediaItemPtr>& items = device_->items();
    const void* itemsId = items.constData();
    const PhotoDatabase* db = device_->photoDb().get();
    if (device_->libraryRevision() == lastDeviceRevision_ && itemsId == lastItems_ && items.size() == lastCount_ &&
        db == lastDb_) {
        Q_EMIT changed();
        return;
    }
    lastDeviceRevision_ = device_->libraryRevision();
    lastItems_ = itemsId;
    lastCount_ = items.size();
    lastDb_ = db;
    ++revision_;
    if (!selection_.isEmpty()) {
        QSet<QString> paths;
        for (const MediaItemPtr& item : items)
            paths.insert(item->path);
        selection_.intersect(paths);
        if (selection_.isEmpty())
            selectionMode_ = false;
    }
    Q_EMIT changed();
}

const LibraryProvider::Counts& LibraryProvider::counts() const {
    if (countsStamp_ == revision_)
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
                const bool holdsItem = std::any_of(album.assetKeys.begin(), album.assetKeys.end(),
                                                   [&keys](const QString& key) { return keys.contains(key); });
                c.albums += holdsItem ? 1 : 0;
            }
        }
    }
    counts_ = c;
    countsStamp_ = revision_;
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
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

}  // namespace corvane
