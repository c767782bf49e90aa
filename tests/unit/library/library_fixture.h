// Items and a device session holding them, for the library view tests.
#pragma once

#include "models/media_item.h"
#include "models/photo_database.h"
#include "providers/device_provider.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <memory>

namespace corvane {

// Places items and a database in the device session as a scan or a
// database load would, and notifies.
class DeviceProviderTestAccess {
public:
    static void setLibrary(DeviceProvider& device, QList<MediaItemPtr> items,
                           std::shared_ptr<const PhotoDatabase> db = nullptr) {
        device.items_ = std::move(items);
        device.photoDb_ = std::move(db);
        ++device.libraryRevision_;
        Q_EMIT device.changed();
    }
    static void notify(DeviceProvider& device) { Q_EMIT device.changed(); }
    static void setSelectedUdid(DeviceProvider& device, const QString& udid) {
        device.selectedUdid_ = udid;
        Q_EMIT device.changed();
    }
    // An opened library (none: a null backend).
    static void setOpenLibrary(DeviceProvider& device, std::shared_ptr<AfcBackend> backend,
                               std::optional<DeviceInfo> info) {
        device.backend_ = std::move(backend);
        device.info_ = std::move(info);
        Q_EMIT device.changed();
    }
    static void applyDb(DeviceProvider& device, std::shared_ptr<const PhotoDatabase> db) {
        device._applyDb(std::move(db));
    }
};

namespace test {

inline QDateTime local(int y, int m, int d, int h = 12, int min = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), Qt::LocalTime);
}

inline MediaItemPtr makeItem(const QString& name, MediaType type, std::optional<QDateTime> created,
                             qint64 size = 1000) {
    auto item = std::make_shared<MediaItem>(QStringLiteral("/DCIM/100APPLE/") + name, name, size, type);
    item->created = std::move(created);
    return item;
}

inline QStringList names(const QList<MediaItemPtr>& items) {
    QStringList out;
    for (const MediaItemPtr& item : items)
        out << item->name;
    return out;
}

}  // namespace test
}  // namespace corvane
