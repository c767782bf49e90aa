#include "services/media_scanner.h"

#include "services/afc_backend.h"
#include "services/phone_disconnected_exception.h"

#include <QHash>
#include <QQueue>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace corvane {

namespace {

bool isAscii(QStringView text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// The kind of file by the lower-cased extension of its name. Extensions are
// compared in ASCII: no character outside ASCII lower-cases to a letter of
// these extensions (only the Kelvin sign becomes plain ASCII, as "k").
MediaType classify(QStringView name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return MediaType::other;
    const QStringView extension = name.mid(dot + 1);
    if (extension.isEmpty() || extension.size() > 4)
        return MediaType::other;
    char lower[5] = {};
    for (qsizetype i = 0; i < extension.size(); ++i) {
        const char16_t c = extension[i].unicode();
        if (c >= 0x80)
            return MediaType::other;
        lower[i] = static_cast<char>(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c);
    }
    static const char* const photos[] = {"jpg", "jpeg", "heic", "heif", "png", "dng", "gif",
                                         "tif", "tiff", "webp", "bmp", "avif", "jxl"};
    static const char* const videos[] = {"mov", "mp4", "m4v", "3gp", "avi", "hevc"};
    for (const char* known : photos)
        if (std::strcmp(lower, known) == 0)
            return MediaType::photo;
    for (const char* known : videos)
        if (std::strcmp(lower, known) == 0)
            return MediaType::video;
    return MediaType::other;
}

// `text` upper-cased as QString::toUpper does it, plus `suffix` (ASCII,
// already upper-case). Names are nearly always ASCII; they skip the
// general case mapping.
QString upperKey(QStringView text, QLatin1String suffix = {}) {
    if (!isAscii(text))
        return text.toString().toUpper() + suffix;
    QString key(text.size() + suffix.size(), Qt::Uninitialized);
    QChar* out = key.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        *out++ = QChar(u >= u'a' && u <= u'z' ? u - (u'a' - u'A') : u);
    }
    for (const char c : suffix)
        *out++ = QLatin1Char(c);
    return key;
}

MediaItemPtr makeItem(const AfcEntry& entry, MediaType type) {
    auto item = std::make_shared<MediaItem>(entry.path, entry.name, entry.size, type);
    if (entry.modified.isValid())
        item->modified = entry.modified;
    item->refreshDateMs();
    return item;
}

// The files of one folder keyed by upper-cased name, in listing order; a
// later entry with the same key replaces the earlier one in its place.
// Slots refer to the folder's entries by position.
struct FolderTable {
    explicit FolderTable(qsizetype size) {
        entryAt.reserve(size);
        types.reserve(size);
        indexByKey.reserve(size);
    }

    QList<qsizetype> entryAt;  // slot -> position in the listing
    QList<MediaType> types;
    QHash<QString, qsizetype> indexByKey;

    void put(qsizetype position, const AfcEntry& entry) {
        const MediaType type = classify(entry.name);
        const qsizetype before = indexByKey.size();
        qsizetype& slot = indexByKey[upperKey(entry.name)];
        if (indexByKey.size() == before) {  // the key was there
            entryAt[slot] = position;
            types[slot] = type;
            return;
        }
        slot = entryAt.size();
        entryAt.append(position);
        types.append(type);
    }
};

void collectFolder(const QList<AfcEntry>& entries, QQueue<QString>& queue,
                   QList<MediaItemPtr>& result) {
    FolderTable table(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const AfcEntry& entry = entries[i];
        if (entry.name.startsWith(QLatin1Char('.')))
            continue;
        if (entry.isDir)
            queue.enqueue(entry.path);
        else
            table.put(i, entry);
    }
    // Photos first: a photo with a .MOV of the same base name is a live photo.
    QList<bool> pairedVideo(table.entryAt.size(), false);  // by slot
    for (qsizetype i = 0; i < table.entryAt.size(); ++i) {
        if (table.types[i] != MediaType::photo)
            continue;
        const AfcEntry& entry = entries[table.entryAt[i]];
        const QString videoKey =
            upperKey(QStringView(entry.name).left(entry.name.lastIndexOf(QLatin1Char('.'))), QLatin1String(".MOV"));
        const auto video = table.indexByKey.constFind(videoKey);
        if (video != table.indexByKey.cend()) {
            MediaItemPtr item = makeItem(entry, MediaType::livePhoto);
            item->pairedVideo = entries[table.entryAt[*video]].path;
            item->pairedVideoSize = entries[table.entryAt[*video]].size;
            pairedVideo[*video] = true;
            result.append(std::move(item));
        } else {
            result.append(makeItem(entry, MediaType::photo));
        }
    }
    for (qsizetype i = 0; i < table.entryAt.size(); ++i) {
        if (table.types[i] != MediaType::video)
            continue;
        MediaItemPtr item = makeItem(entries[table.entryAt[i]], MediaType::video);
        item->isPairedVideo = pairedVideo[i];
        result.append(std::move(item));
    }
}

// The items by path, descending, comparing code unit by code unit. The
// paths are sorted as plain views beside their items: comparing through
// each item's pointer would chase two pointers per comparison.
QList<MediaItemPtr> sortedByPathDescending(QList<MediaItemPtr> items) {
    struct Key {
        QStringView path;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        keys.push_back({items[i]->path, i});
    // Paths of one scan share long beginnings ("/DCIM/100APPLE/IMG_"): the
    // equal part is skipped four code units at a time.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        const qsizetype n = std::min(a.path.size(), b.path.size());
        const char16_t* x = a.path.utf16();
        const char16_t* y = b.path.utf16();
        qsizetype i = 0;
        for (; i + 4 <= n; i += 4) {
            quint64 left, right;
            std::memcpy(&left, x + i, sizeof left);
            std::memcpy(&right, y + i, sizeof right);
            if (left != right)
                break;
        }
        for (; i < n; ++i)
            if (x[i] != y[i])
                return x[i] > y[i];
        return a.path.size() > b.path.size();
    });
    QList<MediaItemPtr> sorted;
    sorted.reserve(items.size());
    for (const Key& key : keys)
        sorted.append(std::move(items[key.index]));
    return sorted;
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
        std::exception_ptr failure;
        try {
            entries = co_await backend->list(folder);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // A phone that went away explains any failed listing.
            bool attached = true;
            if (backend) {
                auto check = backend->reachable();
                attached = co_await check;
            }
            if (!attached)
                throw PhoneDisconnectedException();
            std::rethrow_exception(failure);
        }
        collectFolder(entries, queue, result);
        if (onProgress)
            onProgress(folder, static_cast<int>(result.size()));
    }
    co_return sortedByPathDescending(std::move(result));
}

}  // namespace corvane
