/*
 * Copies a few figures out of the session's photo database whenever the device provider reports a
 * change, so that property reads never walk the database.
 */
#include "ui/controls/photo_db_info.h"

#include "models/photo_database.h"
#include "providers/device_provider.h"

namespace corvane {

PhotoDbInfo::PhotoDbInfo(QObject* parent) : QObject(parent) {
    if (DeviceProvider* provider = DeviceProvider::instance())
        connect(provider, &DeviceProvider::changed, this, &PhotoDbInfo::refresh);
    refresh();
}

void PhotoDbInfo::refresh() {
    DeviceProvider* provider = DeviceProvider::instance();
    const std::shared_ptr<const PhotoDatabase> db = provider ? provider->photoDb() : nullptr;
    // Compares pointers, not contents: a provider change that leaves the same database loaded
    // emits nothing. Holding db_ also keeps its address from being reused by a new database.
    if (db == db_)
        return;
    db_ = db;
    assets_ = db ? int(db->assets.size()) : 0;
    albums_ = 0;
    if (db) {
        for (const Album& album : db->albums)
            albums_ += album.id >= 1 ? 1 : 0;
    }
    hidden_ = db ? db->hiddenCount() : 0;
    parsedAt_ = db ? db->parsedAt : QDateTime();
    Q_EMIT changed();
}

}  // namespace corvane
