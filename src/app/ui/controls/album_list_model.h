#pragma once

#include "models/album.h"
#include "models/media_item.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

struct PhotoDatabase;

// The albums of the device session's loaded Photos database in one of the
// albums screen's groups, in the database's order: "builtin" (ids below 0:
// Hidden, Favorites, Recently Deleted), "user" or "smart". Rebuilt when the
// database or the item list changes.
//
// Each row: albumId, kind (AlbumKind name), title, assetCount (every asset
// key of the album, found by the scan or not) and cover (the item map of
// the cover item, or undefined): the item of the album's cover key when the
// scan found it, else the first of its asset keys in text order that the
// scan found.
class AlbumListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString group READ group WRITE setGroup NOTIFY groupChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { AlbumIdRole = Qt::UserRole + 1, KindRole, TitleRole, AssetCountRole, CoverRole };

    explicit AlbumListModel(QObject* parent = nullptr);

    QString group() const { return group_; }
    void setGroup(const QString& group);
    int count() const { return int(rows_.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Whether an album belongs to the group.
    static bool inGroup(const Album& album, const QString& group);
    // The album's cover among the items, indexed by dbKey; null when none was found.
    static MediaItemPtr coverFor(const Album& album, const QHash<QString, MediaItemPtr>& byKey);

Q_SIGNALS:
    void groupChanged();
    void countChanged();

private:
    struct Row {
        Album album;
        MediaItemPtr cover;
    };
    void sessionChanged();
    void rebuild();

    QString group_;
    QList<Row> rows_;
    std::shared_ptr<const PhotoDatabase> db_;
    int revision_ = -1;
};

}  // namespace corvane
