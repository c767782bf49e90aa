#include "ui/controls/album_list_model.h"

#include "models/media_item_map.h"
#include "models/photo_database.h"
#include "providers/device_provider.h"

#include <algorithm>

namespace corvane {

AlbumListModel::AlbumListModel(QObject* parent) : QAbstractListModel(parent) {
    if (DeviceProvider* provider = DeviceProvider::instance())
        connect(provider, &DeviceProvider::changed, this, &AlbumListModel::sessionChanged);
}

void AlbumListModel::setGroup(const QString& group) {
    if (group_ == group)
        return;
    group_ = group;
    Q_EMIT groupChanged();
    rebuild();
}

bool AlbumListModel::inGroup(const Album& album, const QString& group) {
    if (group == QLatin1String("builtin"))
        return album.id < 0;
    if (album.id < 0)
        return false;
    if (group == QLatin1String("user"))
        return album.kind == AlbumKind::user;
    if (group == QLatin1String("smart"))
        return album.kind == AlbumKind::smart;
    return false;
}

MediaItemPtr AlbumListModel::coverFor(const Album& album, const QHash<QString, MediaItemPtr>& byKey) {
    if (album.coverKey) {
        if (MediaItemPtr item = byKey.value(*album.coverKey))
            return item;
    }
    QStringList keys(album.assetKeys.cbegin(), album.assetKeys.cend());
    std::sort(keys.begin(), keys.end());
    for (const QString& key : std::as_const(keys)) {
        if (MediaItemPtr item = byKey.value(key))
            return item;
    }
    return nullptr;
}

void AlbumListModel::sessionChanged() {
    DeviceProvider* provider = DeviceProvider::instance();
    if (!provider)
        return;
    if (provider->photoDb() == db_ && provider->libraryRevision() == revision_)
        return;
    rebuild();
}

void AlbumListModel::rebuild() {
    DeviceProvider* provider = DeviceProvider::instance();
    const int before = count();
    beginResetModel();
    rows_.clear();
    db_ = provider ? provider->photoDb() : nullptr;
    revision_ = provider ? provider->libraryRevision() : -1;
    if (db_ && !group_.isEmpty()) {
        QHash<QString, MediaItemPtr> byKey;
        byKey.reserve(provider->items().size());
        for (const MediaItemPtr& item : provider->items()) {
            if (item)
                byKey.insert(item->dbKey(), item);
        }
        for (const Album& album : db_->albums) {
            if (inGroup(album, group_))
                rows_.append(Row{album, coverFor(album, byKey)});
        }
    }
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

int AlbumListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant AlbumListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size())
        return {};
    const Row& row = rows_.at(index.row());
    switch (role) {
    case AlbumIdRole: return double(row.album.id);
    case KindRole: return albumKindName(row.album.kind);
    case Qt::DisplayRole:
    case TitleRole: return row.album.title;
    case AssetCountRole: return int(row.album.assetKeys.size());
    case CoverRole: return row.cover ? QVariant(mediaItemMap(*row.cover)) : QVariant();
    default: return {};
    }
}

QHash<int, QByteArray> AlbumListModel::roleNames() const {
    return {{AlbumIdRole, "albumId"},
            {KindRole, "kind"},
            {TitleRole, "title"},
            {AssetCountRole, "assetCount"},
            {CoverRole, "cover"}};
}

}  // namespace corvane
