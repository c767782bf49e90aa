#pragma once

#include "models/media_item.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

#include <qcorotask.h>

namespace corvane {

class AfcBackend;
class AsyncSemaphore;
class ImageConverter;
class ProcessRunner;

// Local image files for the media on one phone: a small thumbnail for the
// gallery tiles, the full-size file itself, and a large preview. Everything
// lives in an on-disk cache under the application's cache folder:
//
//   thumbs/<device>/<key>.jpg         thumbnail (phone's own, converted, or a video frame)
//   thumbs/<device>/<key>.png         video frame from the platform's previewer
//   thumbs/<device>/<key>.miss        empty marker: no thumbnail can be made
//   thumbs/<device>/<key>.orig        empty marker: the full-size file is its own thumbnail
//   thumbs/<device>/<key>_preview.jpg large preview of a HEIC/HEIF/DNG photo or a video
//   full/<device>/<key><ext>          the downloaded full-size file (".part" while downloading)
//
// A thumbnail comes, in this order, from the phone's own thumbnail store,
// from the downloaded full-size file (a small JPEG is used as it is, other
// photos are resized by the image layer), or for a video from a frame
// rendered by ffmpeg. Failures are never reported: operations yield none and
// the ".miss" marker keeps an item from being retried.
//
// All operations run on the event loop. At most 2 downloads and 3 converter
// runs (image layer or ffmpeg) are active at once. The service may be
// destroyed while operations are pending; they then end with none.
class ThumbnailService : public QObject {
    Q_OBJECT
public:
    enum class DeviceThumbsState { unknown, available, unavailable };

    static constexpr int kThumbnailSize = 512;
    static constexpr int kPreviewSize = 2048;
    // Photos below this size in a format the screens can show as it is are
    // their own thumbnail.
    static constexpr qint64 kSmallPhotoBytes = 1536000;
    // Items without a phone thumbnail after which the phone's store is no longer asked.
    static constexpr int kDeviceThumbFailureLimit = 8;
    // Time limit of one ffmpeg run.
    static constexpr std::chrono::milliseconds kToolTimeout{60000};

    // `runner` (optional, not owned) supplies the tools' environment; the
    // converter defaults to the platform's image layer.
    explicit ThumbnailService(QString deviceId, ProcessRunner* runner = nullptr,
                              std::shared_ptr<ImageConverter> converter = {}, QObject* parent = nullptr);
    ~ThumbnailService() override;

    const QString& deviceId() const { return deviceId_; }
    ProcessRunner* runner() const { return runner_; }
    AfcBackend* backend() const;
    // The phone file access (not owned); without it nothing can be downloaded.
    void setBackend(AfcBackend* backend);

    // 16 lower-case hex digits: 64-bit FNV-1a of the UTF-8 path, top bit cleared.
    static QString keyFor(const QString& path);

    // The tile image, or none.
    QCoro::Task<std::optional<QString>> thumbnail(MediaItemPtr item);
    // The full-size file, downloaded once; concurrent requests share one download.
    QCoro::Task<std::optional<QString>> original(MediaItemPtr item);
    // The image the photo preview shows, or none.
    QCoro::Task<std::optional<QString>> preview(MediaItemPtr item);
    // Bytes of every regular file under the cache's "thumbs" and "full" folders (all devices).
    QCoro::Task<qint64> cacheSize();
    // Deletes the cache of every device and lets the phone's store be asked again.
    QCoro::Task<> clearCache();

    // This device's "thumbs" and "full" folders, created on first use.
    QString cacheDir();
    QString fullDir();

    AsyncSemaphore& downloadSlots();
    AsyncSemaphore& toolSlots();
    DeviceThumbsState deviceThumbsState() const { return deviceThumbsState_; }
    int deviceThumbFailures() const { return deviceThumbFailures_; }
    const QString& deviceThumbVersion() const { return deviceThumbVersion_; }
    // Phone paths whose full-size download is running.
    QStringList pendingOriginals() const { return pendingOriginals_.keys(); }

private:
    struct Shared;

    QCoro::Task<std::optional<QString>> _deviceThumbnail(MediaItemPtr item, QString target);
    QCoro::Task<std::optional<QString>> _downloadAndForget(MediaItemPtr item);
    static QCoro::Task<std::optional<QString>> _downloadOriginal(std::shared_ptr<Shared> shared,
                                                                 QPointer<AfcBackend> backend, QString remote,
                                                                 QString target, const void* owner);
    static QCoro::Task<std::optional<QString>> _convert(std::shared_ptr<Shared> shared, ProcessRunner* runner,
                                                        QString source, MediaItemPtr item, QString target,
                                                        int maxSize);
    static QCoro::Task<std::optional<QString>> _resize(std::shared_ptr<Shared> shared, QString source,
                                                       QString target, int maxSize);
    static QCoro::Task<bool> _tryRun(std::shared_ptr<Shared> shared, ProcessRunner* runner, QString tool,
                                     QStringList arguments);
    static void writeMarker(const QString& path);
    QString deviceFolderName() const;

    QString deviceId_;
    ProcessRunner* runner_;
    QPointer<AfcBackend> backend_;
    std::shared_ptr<Shared> shared_;
    QHash<QString, QFuture<std::optional<QString>>> pendingOriginals_;
    QString cacheDir_;
    QString fullDir_;
    DeviceThumbsState deviceThumbsState_ = DeviceThumbsState::unknown;
    int deviceThumbFailures_ = 0;
    QString deviceThumbVersion_ = QStringLiteral("V2");
};

}  // namespace corvane
