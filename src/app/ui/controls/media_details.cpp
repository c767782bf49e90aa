/*
 * Looks up one media item by its path in the device session and turns it into values that QML can
 * show. refresh() takes a snapshot of the item and its albums; the name, type, date and row
 * getters then format from that snapshot on every read. A path change always refreshes, a provider
 * signal does so only if the library revision or the database object differs, and a language
 * change just announces that the texts must be read again.
 */
#include "ui/controls/media_details.h"

#include "core/utils/format.h"
#include "models/photo_database.h"
#include "providers/device_provider.h"
#include "ui/controls/media_lookup.h"

#include <QVariantMap>

namespace corvane {
namespace {

// All four keys are present in every row, so a view can read them without checking. A row whose
// text must be translated passes an empty value and a valueKey instead.
QVariantMap row(const char* labelKey, const QString& value, const QString& valueKey = QString(), bool mono = false) {
    return QVariantMap{{QStringLiteral("labelKey"), QString::fromLatin1(labelKey)},
                       {QStringLiteral("value"), value},
                       {QStringLiteral("valueKey"), valueKey},
                       {QStringLiteral("mono"), mono}};
}

// One item's type, in the singular ("Video"; the gallery's sections are "Videos").
QString typeKey(MediaType type) {
    switch (type) {
    case MediaType::photo: return QStringLiteral("gallery.type_photo");
    case MediaType::video: return QStringLiteral("gallery.type_video");
    case MediaType::livePhoto: return QStringLiteral("gallery.type_live");
    case MediaType::other: break;
    }
    return QStringLiteral("common.unknown");
}

std::optional<QDateTime> shownDate(const MediaItem& item) {
    // The choice goes by presence alone, so a caller that needs a usable date still has to test
    // isValid(), as rowsFor() does.
    return item.created ? item.created : item.modified;
}

// A length belongs to a video, or to a live photo's motion when it has one.
// The Photos database gives stills a duration of 0, which is no length.
bool hasLength(const MediaItem& item) {
    // From here on the duration is known to be present, which the dereference below relies on. A
    // live photo with 0 has no length, while a video with 0 still counts as having one.
    if (!item.duration)
        return false;
    switch (item.type) {
    case MediaType::video: return true;
    case MediaType::livePhoto: return *item.duration > 0;
    case MediaType::photo:
    case MediaType::other: break;
    }
    return false;
}

}  // namespace

MediaDetails::MediaDetails(QObject* parent) : QObject(parent) {
    // The connection is made only if the provider already exists at this point; without one, the
    // object refreshes on path changes alone.
    if (DeviceProvider* provider = DeviceProvider::instance())
        connect(provider, &DeviceProvider::changed, this, &MediaDetails::libraryChanged);
}

void MediaDetails::setPath(const QString& path) {
    if (path_ == path)
        return;
    path_ = path;
    Q_EMIT pathChanged();
    // Listeners to pathChanged run before the new lookup and still see the previous item; the
    // item's own properties are announced by `changed`, which refresh() emits last.
    refresh();
}

void MediaDetails::setPersian(bool persian) {
    if (persian_ == persian)
        return;
    persian_ = persian;
    Q_EMIT persianChanged();
    // Item and albums do not depend on the language, so no lookup is needed. This signal makes
    // bindings read dateText and rows again, which use the new flag.
    Q_EMIT changed();
}

QString MediaDetails::name() const {
    return item_ ? item_->name : QString();
}

QString MediaDetails::type() const {
    if (!item_)
        return QString();
    // These are fixed identifiers for QML code to compare with, unlike the translation keys of
    // typeKey().
    switch (item_->type) {
    case MediaType::photo: return QStringLiteral("photo");
    case MediaType::video: return QStringLiteral("video");
    case MediaType::livePhoto: return QStringLiteral("livePhoto");
    case MediaType::other: break;
    }
    return QStringLiteral("other");
}

QVariantMap MediaDetails::itemMap() const {
    if (!item_)
        return {};
    return QVariantMap{{QStringLiteral("path"), item_->path},
                       {QStringLiteral("name"), item_->name},
                       {QStringLiteral("type"), type()},
                       {QStringLiteral("size"), double(item_->size)},
                       {QStringLiteral("duration"), item_->duration ? QVariant(*item_->duration) : QVariant()},
                       {QStringLiteral("favorite"), item_->favorite},
                       {QStringLiteral("hidden"), item_->hidden}};
}

QString MediaDetails::dateText() const {
    return item_ ? Fmt::date(shownDate(*item_), persian_, true) : QString();
}

QVariantList MediaDetails::rows() const {
    return item_ ? rowsFor(*item_, persian_) : QVariantList();
}

void MediaDetails::libraryChanged() {
    DeviceProvider* provider = DeviceProvider::instance();
    // The provider's signal may come when neither the items nor the database changed, and this
    // test spares the linear search then. With the provider gone, the last snapshot stays.
    if (!provider || (provider->libraryRevision() == revision_ && provider->photoDb().get() == db_))
        return;
    refresh();
}

void MediaDetails::refresh() {
    DeviceProvider* provider = DeviceProvider::instance();
    revision_ = provider ? provider->libraryRevision() : -1;
    const std::shared_ptr<const PhotoDatabase> db = provider ? provider->photoDb() : nullptr;
    // The address is kept only for comparison in libraryChanged() and is never dereferenced, so it
    // does not extend the database's life.
    db_ = db.get();
    item_ = provider && !path_.isEmpty() ? findMediaItem(provider->items(), path_) : nullptr;
    albums_ = item_ ? albumsFor(*item_, db.get()) : QVariantList();
    Q_EMIT changed();
}

QVariantList MediaDetails::rowsFor(const MediaItem& item, bool fa) {
    QVariantList rows;
    rows << row("gallery.file_name", item.name);
    const QString ext = item.extension().mid(1).toUpper();
    // The translated type is shown before the value, so ".heic" on a photo reads as the word for
    // photo followed by " · HEIC".
    rows << row("gallery.type", QStringLiteral(" · ") + ext, typeKey(item.type));
    if (item.size < 1)
        rows << row("gallery.size", QString(), QStringLiteral("common.unknown"));
    else
        rows << row("gallery.size", Fmt::bytes(item.size, fa));
    if (item.width && item.height)
        rows << row("gallery.dimensions",
                    Fmt::digits(QStringLiteral("%1 × %2").arg(*item.width).arg(*item.height), fa));
    if (hasLength(item))
        rows << row("gallery.duration", Fmt::seconds(*item.duration, fa));
    const std::optional<QDateTime> date = shownDate(item);
    if (date && date->isValid())
        rows << row("gallery.created", Fmt::date(date, fa, true));
    else
        rows << row("gallery.created", QString(), QStringLiteral("gallery.date_unknown"));
    // Both coordinates must be present, but 0 is a valid value and still gives a row. Five
    // decimals are about one metre of latitude: 35.7 is written as 35.70000.
    if (item.latitude && item.longitude)
        rows << row("gallery.location",
                    Fmt::digits(QStringLiteral("%1, %2")
                                    .arg(*item.latitude, 0, 'f', 5)
                                    .arg(*item.longitude, 0, 'f', 5),
                                fa),
                    QString(), true);
    rows << row("gallery.path", item.path, QString(), true);
    if (item.pairedVideo)
        rows << row("gallery.live", *item.pairedVideo, QString(), true);
    return rows;
}

QVariantList MediaDetails::albumsFor(const MediaItem& item, const PhotoDatabase* db) {
    QVariantList albums;
    if (!db)
        return albums;
    // Walking the database's list, not the item's ids, gives its order and drops ids it does not
    // know: with albums 0, 3 and 5, an item holding 9, 3 and 0 yields only 3.
    for (const Album& album : db->albums) {
        if (album.id >= 1 && item.albumIds.contains(album.id))
            albums << QVariantMap{{QStringLiteral("id"), album.id}, {QStringLiteral("title"), album.title}};
    }
    return albums;
}

}  // namespace corvane
