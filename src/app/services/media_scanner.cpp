#include "services/media_scanner.h"

#include "services/afc_backend.h"

#include <QHash>
#include <QQueue>
#include <QSet>

#include <algorithm>

namespace corvane {

namespace {

MediaType classify(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return MediaType::other;
    static const QSet<QString> photos = {
        QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".heic"),
        QStringLiteral(".heif"), QStringLiteral(".png"),  QStringLiteral(".dng"),
        QStringLiteral(".gif"),  QStringLiteral(".tif"),  QStringLiteral(".tiff"),
        QStringLiteral(".webp"), QStringLiteral(".bmp"),  QStringLiteral(".avif"),
        QStringLiteral(".jxl")};
    static const QSet<QString> videos = {QStringLiteral(".mov"), QStringLiteral(".mp4"),
                                         QStringLiteral(".m4v"), QStringLiteral(".3gp"),
                                         QStringLiteral(".avi"), QStringLiteral(".hevc")};
    const QString extension = name.mid(dot).toLower();
    if (photos.contains(extension))
        return MediaType::photo;
    if (videos.contains(extension))
        return MediaType::video;
    return MediaType::other;
}

MediaItemPtr makeItem(const AfcEntry& entry, MediaType type) {
    auto item = std::make_shared<MediaItem>(entry.path, entry.name, entry.size, type);
    if (entry.modified.isValid())
        item->modified = entry.modified;
    return item;
}

// The files of one folder keyed by upper-cased name, in listing order; a
// later entry with the same key replaces the earlier one in its place.
struct FolderTable {
    QList<AfcEntry> files;
    QList<MediaType> types;
    QHash<QString, qsizetype> indexByKey;

    void put(const AfcEntry& entry) {
        const QString key = entry.name.toUpper();
        const auto it = indexByKey.constFind(key);
        if (it != indexByKey.cend()) {
            files[*it] = entry;
            types[*it] = classify(entry.name);
            return;
        }
        indexByKey.insert(key, files.size());
        files.append(entry);
        types.append(classify(entry.name));
    }
};

void collectFolder(const QList<AfcEntry>& entries, QQueue<QString>& queue,
                   QList<MediaItemPtr>& result) {
    FolderTable table;
    for (const AfcEntry& entry : entries) {
        if (entry.name.startsWith(QLatin1Char('.')))
            continue;
        if (entry.isDir)
            queue.enqueue(entry.path);
        else
            table.put(entry);
    }
    // Photos first: a photo with a .MOV of the same base name is a live photo.
    QSet<QString> pairedVideoKeys;
    for (qsizetype i = 0; i < table.files.size(); ++i) {
        if (table.types[i] != MediaType::photo)
            continue;
        const AfcEntry& entry = table.files[i];
        const QString videoKey =
            entry.name.left(entry.name.lastIndexOf(QLatin1Char('.'))).toUpper() +
            QLatin1String(".MOV");
        const auto video = table.indexByKey.constFind(videoKey);
        if (video != table.indexByKey.cend()) {
            MediaItemPtr item = makeItem(entry, MediaType::livePhoto);
            item->pairedVideo = table.files[*video].path;
            pairedVideoKeys.insert(videoKey);
            result.append(std::move(item));
        } else {
            result.append(makeItem(entry, MediaType::photo));
        }
    }
    for (qsizetype i = 0; i < table.files.size(); ++i) {
        if (table.types[i] != MediaType::video)
            continue;
        const AfcEntry& entry = table.files[i];
        MediaItemPtr item = makeItem(entry, MediaType::video);
        item->isPairedVideo = pairedVideoKeys.contains(entry.name.toUpper());
        result.append(std::move(item));
    }
}

}  // namespace

MediaScanner::MediaScanner(AfcBackend* backend) : backend_(backend) {}

QCoro::Task<QList<MediaItemPtr>> MediaScanner::scan(CancelCheck isCancelled,
                                                    ProgressCallback onProgress) {
    const QPointer<AfcBackend> backend = backend_;
    QList<MediaItemPtr> result;
    QQueue<QString> queue;
    queue.enqueue(QStringLiteral("/DCIM"));
    QSet<QString> visited;
    while (!queue.isEmpty()) {
        if (isCancelled && isCancelled())
            break;
        const QString folder = queue.dequeue();
        if (visited.contains(folder))
            continue;
        visited.insert(folder);
        if (onProgress)
            onProgress(folder, static_cast<int>(result.size()));
        if (!backend)
            break;
        QList<AfcEntry> entries;
        try {
            entries = co_await backend->list(folder);
        } catch (...) {
            continue;  // an unreadable folder is skipped
        }
        collectFolder(entries, queue, result);
        if (onProgress)
            onProgress(folder, static_cast<int>(result.size()));
    }
    std::sort(result.begin(), result.end(),
              [](const MediaItemPtr& a, const MediaItemPtr& b) { return a->path > b->path; });
    co_return result;
}

}  // namespace corvane
