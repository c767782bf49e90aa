// The transfer service's operations for the screens, which name items by
// their phone paths.
#include "services/transfer_service.h"

#include <QHash>
#include <QJSEngine>

#include <algorithm>

namespace corvane {

// Indexes the library by path, then walks the requested paths, so the result follows the caller's
// order. With A and B in the library, the request B, A, B, X yields B, A. Without an item source
// the result is empty.
QList<MediaItemPtr> TransferService::itemsFor(const QStringList& paths) const {
    QList<MediaItemPtr> found;
    if (!itemSource_ || paths.isEmpty())
        return found;
    const QList<MediaItemPtr> library = itemSource_();
    // If two library items share a path, the later one replaces the earlier.
    QHash<QString, MediaItemPtr> byPath;
    byPath.reserve(library.size());
    for (const MediaItemPtr& item : library)
        if (item)
            byPath.insert(item->path, item);
    QSet<QString> seen;
    found.reserve(paths.size());
    for (const QString& path : paths) {
        // One copy per item, however often it is named.
        if (seen.contains(path))
            continue;
        seen.insert(path);
        if (MediaItemPtr item = byPath.value(path))
            found.append(std::move(item));
    }
    return found;
}

TransferJob* TransferService::start(const QStringList& paths, const QVariantMap& options) {
    TransferOptions chosen;
    chosen.destination = options.value(QStringLiteral("destination")).toString();
    // The second argument is the fallback, so a key missing from the map keeps the default of
    // TransferOptions.
    chosen.keepStructure = options.value(QStringLiteral("keepStructure"), chosen.keepStructure).toBool();
    chosen.convertHeic = options.value(QStringLiteral("convertHeic"), chosen.convertHeic).toBool();
    chosen.overwrite = options.value(QStringLiteral("overwrite"), chosen.overwrite).toBool();
    chosen.deleteAfter = options.value(QStringLiteral("deleteAfter"), chosen.deleteAfter).toBool();
    // Trimming serves this test only; the destination is passed on with its spaces intact.
    if (chosen.destination.trimmed().isEmpty())
        return nullptr;
    QList<MediaItemPtr> items = itemsFor(paths);
    // Imported items are left out whatever the destination or layout.
    if (options.value(QStringLiteral("skipImported"), false).toBool())
        items.removeIf([this](const MediaItemPtr& item) { return importedPaths_.contains(item->path); });
    // Tested after the filter, so a selection that is wholly imported also returns null.
    if (items.isEmpty())
        return nullptr;
    TransferJob* job = enqueue(std::move(items), std::move(chosen));
    // The service owns its jobs; QML only holds them.
    QJSEngine::setObjectOwnership(job, QJSEngine::CppOwnership);
    return job;
}

// Resolves paths through itemsFor as start does, so a path named twice counts once here too.
QVariantMap TransferService::describe(const QStringList& paths) const {
    int photos = 0;
    int videos = 0;
    qint64 bytes = 0;
    bool heic = false;
    int imported = 0;
    const QList<MediaItemPtr> items = itemsFor(paths);
    for (const MediaItemPtr& item : items) {
        // Imported items stay in the other totals; count minus imported is what start would queue
        // with skipImported.
        if (importedPaths_.contains(item->path))
            ++imported;
        if (item->type == MediaType::video)
            ++videos;
        else if (item->type == MediaType::photo || item->type == MediaType::livePhoto)
            ++photos;
        // A negative size adds nothing: 500, -1 and 300 give 800.
        bytes += std::max<qint64>(item->size, 0);
        heic = heic || item->isHeic();
    }
    // JavaScript numbers are doubles, so the byte total is exact up to 2^53.
    return {{QStringLiteral("count"), int(items.size())},
            {QStringLiteral("photos"), photos},
            {QStringLiteral("videos"), videos},
            {QStringLiteral("bytes"), double(bytes)},
            {QStringLiteral("heic"), heic},
            {QStringLiteral("imported"), imported}};
}

}  // namespace corvane
