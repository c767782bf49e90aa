/*
 * Produces local picture files for media items on a phone and caches them on disk, thumbnails and
 * previews under one folder and originals under another, both split by device. thumbnail() tries
 * the cached files first, then the thumbnails the phone itself stores, and last the original with
 * a conversion; preview() uses the same download and conversion steps. Marker files record
 * outcomes that have no picture of their own. Running coroutines watch the service through a
 * QPointer and hold Shared by shared_ptr, because the service can be destroyed while they wait.
 */
#include "services/thumbnail_service.h"

#include "core/async/async_semaphore.h"
#include "core/async/task_future.h"
#include "core/platform/image_converter.h"
#include "core/platform/paths.h"
#include "core/platform/remove_tree.h"
#include "services/afc_backend.h"
#include "services/process_runner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QProcess>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroProcess>

#include <array>

namespace corvane {

// What running operations keep alive when the service goes away first: the
// two limits and the converter. Waiters queued on a limit still get their
// turn, see that the service is gone and end with none.
struct ThumbnailService::Shared {
    // Limits the downloads of originals. The small files that _deviceThumbnail() fetches do not
    // take a permit here.
    AsyncSemaphore downloadSlots{2};
    // One limit for resizing, video frames and ffmpeg runs together.
    AsyncSemaphore toolSlots{3};
    std::shared_ptr<ImageConverter> converter;
};

namespace {

const QString kThumbsFolder = QStringLiteral("thumbs");
const QString kFullFolder = QStringLiteral("full");

// An empty file counts as missing, so a write that left nothing behind is not taken for a picture.
bool nonEmptyFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

// The lower-cased extension of the item's file name with its dot, used in a
// local file name: only when it cannot name another folder.
QString localExtension(const MediaItem& item) {
    const QString ext = item.extension();
    if (ext.contains(QLatin1Char('/')) || ext.contains(QLatin1Char('\\')) || ext.contains(QChar(0)))
        return {};
    return ext;
}

bool isPhoto(const MediaItem& item) {
    return item.type == MediaType::photo || item.type == MediaType::livePhoto;
}

// The screens' image layer can show the file as it is: Qt has a reader for
// its format (WebP and TIFF only with the image-format plugins installed;
// HEIC and DNG never).
bool shownAsIs(const MediaItem& item) {
    static const QSet<QByteArray> formats = [] {
        const QList<QByteArray> list = QImageReader::supportedImageFormats();
        return QSet<QByteArray>(list.cbegin(), list.cend());
    }();
    const QString ext = item.extension();
    // Qt lists formats without the dot, so ".jpg" is looked up as "jpg". The size check rules out
    // an empty extension and a lone dot.
    return ext.size() > 1 && formats.contains(ext.mid(1).toLatin1());
}

// Runs on a worker thread, so it takes its root by value and uses no member of the service. It
// adds up the folders of all devices; symbolic links are not counted.
qint64 folderBytes(QString root) {
    qint64 total = 0;
    for (const QString& name : {kThumbsFolder, kFullFolder}) {
        const QString folder = root + QLatin1Char('/') + name;
        if (!QFileInfo(folder).isDir())
            continue;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            if (info.isFile() && !info.isSymLink())
                total += info.size();
        }
    }
    return total;
}

// A folder that cannot be removed does not stop the other one from being tried; the result is true
// only when both succeeded.
bool removeFolders(QString root) {
    bool all = true;
    for (const QString& name : {kThumbsFolder, kFullFolder}) {
        if (!removeTree(root + QLatin1Char('/') + name).removed)
            all = false;
    }
    return all;
}

QCoro::Task<bool> fetch(QPointer<AfcBackend> backend, QString remote, QString local, const void* owner) {
    // Checked when the fetch runs and not when it was queued, since the backend can go away while
    // a download waits for its permit.
    if (!backend)
        co_return false;
    co_return co_await backend->get(remote, local, owner);
}

// Runs a tool found on the application's own PATH, for a service made
// without a tool runner: argument list, no input, output discarded, SIGKILL
// at the time limit.
QCoro::Task<bool> runPlain(QString tool, QStringList arguments, std::chrono::milliseconds limit) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        co_return false;
    auto process = std::make_unique<QProcess>();
    // Lets ProcessRunner::endAllChildren() kill this process too when the program ends, although
    // no runner started it.
    ProcessRunner::trackChild(process.get());
    process->setProgram(program);
    process->setArguments(arguments);
    // With the null device on all three streams the tool cannot wait for input, and no output pipe
    // can fill up and block it.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    // The limit applies to the start and to the run separately, so the whole can take up to twice
    // the limit, plus 5 seconds after a kill.
    const bool started = co_await qCoro(*process).waitForStarted(limit);
    if (!started || process->state() != QProcess::Running)
        co_return false;
    const bool finished = co_await qCoro(*process).waitForFinished(limit);
    if (!finished) {
        process->kill();
        // Gives the killed process time to end here, because the destructor of a QProcess that
        // still runs blocks the thread while it waits.
        co_await qCoro(*process).waitForFinished(std::chrono::milliseconds(5000));
        co_return false;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    co_return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

// One tool run: through the tool runner (its PATH and library folders) when
// there is one, else on the application's own PATH. Any error is a failure.
QCoro::Task<bool> runTool(ProcessRunner* runner, QString tool, QStringList arguments) {
    try {
        if (runner) {
            auto run = runner->run(tool, arguments, ThumbnailService::kToolTimeout);
            const ProcessOutput output = co_await run;
            // A run stopped at the time limit comes back with exit code -9 and so counts as a
            // failure.
            co_return output.exitCode == 0;
        }
        auto run = runPlain(tool, arguments, ThumbnailService::kToolTimeout);
        co_return co_await run;
    } catch (...) {
        co_return false;
    }
}

}  // namespace

ThumbnailService::ThumbnailService(QString deviceId, ProcessRunner* runner,
                                   std::shared_ptr<ImageConverter> converter, QObject* parent)
    : QObject(parent), deviceId_(std::move(deviceId)), runner_(runner), shared_(std::make_shared<Shared>()) {
    // Without a converter from the caller, ImageConverter::create() supplies one.
    shared_->converter = converter ? std::move(converter) : std::shared_ptr<ImageConverter>(ImageConverter::create());
}

ThumbnailService::~ThumbnailService() = default;

AfcBackend* ThumbnailService::backend() const {
    return backend_.data();
}

// Applies to later operations; an original already being downloaded keeps the backend it was
// started with.
void ThumbnailService::setBackend(AfcBackend* backend) {
    backend_ = backend;
}

AsyncSemaphore& ThumbnailService::downloadSlots() {
    return shared_->downloadSlots;
}

AsyncSemaphore& ThumbnailService::toolSlots() {
    return shared_->toolSlots;
}

// 64-bit FNV-1a over the UTF-8 bytes, with the top bit cleared and written as 16 hex digits padded
// with zeros. An empty path keeps the start value and gives "4bf29ce484222325". The keys name
// files on disk, so a change here makes the existing cache unreachable.
QString ThumbnailService::keyFor(const QString& path) {
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : path.toUtf8()) {
        hash ^= static_cast<quint8>(byte);
        hash *= 0x100000001b3ULL;
    }
    hash &= 0x7fffffffffffffffULL;
    return QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0'));
}

// The device's identifier names its cache folders. It comes from a tool's
// output, so anything that is not a plain folder name is replaced by its key.
QString ThumbnailService::deviceFolderName() const {
    const bool plain = !deviceId_.isEmpty() && deviceId_ != QLatin1String(".") && deviceId_ != QLatin1String("..") &&
                       !deviceId_.contains(QLatin1Char('/')) && !deviceId_.contains(QLatin1Char('\\')) &&
                       !deviceId_.contains(QChar(0));
    // The underscore marks a replaced name: an empty identifier becomes "_4bf29ce484222325".
    return plain ? deviceId_ : QStringLiteral("_") + keyFor(deviceId_);
}

// The folder is created on the first call and the path kept. clearCache() empties the kept path,
// which makes the next call create the folder again.
QString ThumbnailService::cacheDir() {
    if (cacheDir_.isEmpty()) {
        cacheDir_ = Paths::cacheDir() + QLatin1Char('/') + kThumbsFolder + QLatin1Char('/') + deviceFolderName();
        QDir().mkpath(cacheDir_);
    }
    return cacheDir_;
}

QString ThumbnailService::fullDir() {
    if (fullDir_.isEmpty()) {
        fullDir_ = Paths::cacheDir() + QLatin1Char('/') + kFullFolder + QLatin1Char('/') + deviceFolderName();
        QDir().mkpath(fullDir_);
    }
    return fullDir_;
}

// Only the existence of the file matters. A marker that cannot be written is ignored; the work is
// then simply repeated next time.
void ThumbnailService::writeMarker(const QString& path) {
    QFile marker(path);
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        marker.close();
}

// Beside the picture, two markers share its base name: ".miss" means that no thumbnail could be
// made, ".orig" that the original itself serves as the thumbnail. Both last until the cache folder
// is removed.
QCoro::Task<std::optional<QString>> ThumbnailService::thumbnail(MediaItemPtr item) {
    if (!item)
        co_return std::nullopt;
    QPointer<ThumbnailService> self(this);
    const QString dir = cacheDir();
    const QString key = keyFor(item->path);
    const QString base = dir + QLatin1Char('/') + key;

    // For a video, _convert() can return a path chosen by the converter, so ".png" is looked for
    // as well as the ".jpg" target.
    for (const char* suffix : {".jpg", ".png"}) {
        const QString cached = base + QLatin1String(suffix);
        if (nonEmptyFile(cached))
            co_return cached;
    }
    if (QFileInfo::exists(base + QStringLiteral(".miss")))
        co_return std::nullopt;
    if (QFileInfo::exists(base + QStringLiteral(".orig"))) {
        auto full = original(item);
        co_return co_await full;
    }
    // Comes after the cache checks, so stored thumbnails are found without a backend. No marker is
    // written, and the item is tried again once there is one.
    if (!backend_)
        co_return std::nullopt;

    const QString target = base + QStringLiteral(".jpg");
    if (deviceThumbsState_ != DeviceThumbsState::unavailable) {
        auto fromPhone = _deviceThumbnail(item, target);
        const std::optional<QString> stored = co_await fromPhone;
        if (stored)
            co_return stored;
        if (!self)
            co_return std::nullopt;
    }

    auto download = original(item);
    const std::optional<QString> full = co_await download;
    if (!full) {
        // Written before the check of self, which works because base is a local copy. An exception
        // from the download leaves the coroutine earlier and writes no marker.
        writeMarker(base + QStringLiteral(".miss"));
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;

    auto conversion = _convert(shared_, runner_, *full, item, target, kThumbnailSize);
    const std::optional<QString> result = co_await conversion;
    if (!result) {
        writeMarker(base + QStringLiteral(".miss"));
        co_return std::nullopt;
    }
    // _convert() hands back its source when no smaller file is needed or none could be made. The
    // marker spares later calls the same attempt.
    if (*result == *full)
        writeMarker(base + QStringLiteral(".orig"));
    co_return result;
}

// Looks for a ready-made thumbnail on the phone: "/DCIM/100APPLE/IMG_0001.HEIC" is first tried as
// "/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.HEIC/5005.JPG". While the state is unknown an
// item costs up to six requests, two versions with three names; once a version has worked, up to
// three.
QCoro::Task<std::optional<QString>> ThumbnailService::_deviceThumbnail(MediaItemPtr item, QString target) {
    QPointer<ThumbnailService> self(this);
    QString relative = item->path;
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);

    const QStringList versions = deviceThumbsState_ == DeviceThumbsState::available
                                     ? QStringList{deviceThumbVersion_}
                                     : QStringList{QStringLiteral("V2"), QStringLiteral("V1")};
    static const std::array<QString, 3> names = {QStringLiteral("5005.JPG"), QStringLiteral("5003.JPG"),
                                                 QStringLiteral("5004.JPG")};
    for (const QString& version : versions) {
        for (const QString& name : names) {
            // Repeated before each request, because either object can disappear during the
            // previous await.
            if (!self || !backend_)
                co_return std::nullopt;
            const QString remote =
                QStringLiteral("/PhotoData/Thumbnails/") + version + QLatin1Char('/') + relative + QLatin1Char('/') + name;
            bool got = false;
            try {
                auto attempt = fetch(backend_, remote, target, this);
                got = co_await attempt;
            } catch (...) {
                // An error counts like a missing file, and the next name is tried.
                got = false;
            }
            // The file is already in place, so it is still returned, but the members below must
            // not be touched any more.
            if (!self)
                co_return got ? std::optional<QString>(target) : std::nullopt;
            if (got) {
                // The first hit settles the version for later items, and from then on misses are
                // no longer counted.
                deviceThumbsState_ = DeviceThumbsState::available;
                deviceThumbVersion_ = version;
                co_return target;
            }
        }
    }
    // Counts items, not requests, and only while no thumbnail has ever been found. At the limit
    // thumbnail() stops asking the phone, until clearCache() sets the state back.
    if (deviceThumbsState_ == DeviceThumbsState::unknown && ++deviceThumbFailures_ >= kDeviceThumbFailureLimit)
        deviceThumbsState_ = DeviceThumbsState::unavailable;
    co_return std::nullopt;
}

// Callers that want the same path while its download runs wait on one future, so the file is
// fetched once. The future is copied out of the map because the entry can be removed during the
// wait.
QCoro::Task<std::optional<QString>> ThumbnailService::original(MediaItemPtr item) {
    if (!item)
        co_return std::nullopt;
    QFuture<std::optional<QString>> pending;
    const auto it = pendingOriginals_.constFind(item->path);
    if (it != pendingOriginals_.cend()) {
        pending = *it;
    } else {
        // If the task ends inside this call, its own remove() has already run, and an entry
        // inserted afterwards would stay in the map and answer later requests with an old result.
        pending = toFuture(_downloadAndForget(item));
        // A download that needed no waiting has already finished and is not kept.
        if (!pending.isFinished())
            pendingOriginals_.insert(item->path, pending);
    }
    co_return co_await pending;
}

QCoro::Task<std::optional<QString>> ThumbnailService::_downloadAndForget(MediaItemPtr item) {
    QPointer<ThumbnailService> self(this);
    const QString path = item->path;
    const QString target = fullDir() + QLatin1Char('/') + keyFor(path) + localExtension(*item);
    std::optional<QString> result;
    std::exception_ptr error;
    try {
        // The download gets copies of what it needs, so it can finish without the service; the
        // last argument only passes the owner's address on to the backend.
        auto download = _downloadOriginal(shared_, backend_, path, target, this);
        result = co_await download;
    } catch (...) {
        error = std::current_exception();
    }
    // The entry goes away after a failure as well, so that a later request starts a new download.
    // This is why the exception is held back until here.
    if (self)
        pendingOriginals_.remove(path);
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

QCoro::Task<std::optional<QString>> ThumbnailService::_downloadOriginal(std::shared_ptr<Shared> shared,
                                                                        QPointer<AfcBackend> backend,
                                                                        QString remote, QString target,
                                                                        const void* owner) {
    if (!backend)
        co_return std::nullopt;
    if (nonEmptyFile(target))
        co_return target;

    // The data goes to a side file and is renamed only when complete, so a broken transfer does
    // not pass for a finished original in the check above.
    const QString part = target + QStringLiteral(".part");
    // Nothing is fetched until downloadSlots grants a turn and calls this.
    auto get = [backend, remote, part, owner]() { return fetch(backend, remote, part, owner); };
    bool ok = false;
    try {
        auto limited = shared->downloadSlots.run(get);
        ok = co_await limited;
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    if (!ok) {
        QFile::remove(part);
        co_return std::nullopt;
    }
    // Only an empty or broken file can stand at the target here.
    QFile::remove(target);
    // QFile::rename does not overwrite, which is why the target had to be removed first.
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        co_return std::nullopt;
    }
    co_return target;
}

QCoro::Task<std::optional<QString>> ThumbnailService::preview(MediaItemPtr item) {
    if (!item)
        co_return std::nullopt;
    QPointer<ThumbnailService> self(this);
    auto download = original(item);
    const std::optional<QString> full = co_await download;
    if (!full || !self)
        co_return std::nullopt;
    // A photo that Qt can read is shown at full size straight from the original; videos and other
    // formats need a conversion.
    if (isPhoto(*item) && shownAsIs(*item))
        co_return full;
    // The suffix keeps the preview apart from the thumbnail, which has the same key in the same
    // folder.
    const QString target = cacheDir() + QLatin1Char('/') + keyFor(item->path) + QStringLiteral("_preview.jpg");
    if (QFileInfo::exists(target))
        co_return target;
    // A failure leaves no marker here, so the next call tries the conversion again.
    auto conversion = _convert(shared_, runner_, *full, item, target, kPreviewSize);
    co_return co_await conversion;
}

QCoro::Task<std::optional<QString>> ThumbnailService::_convert(std::shared_ptr<Shared> shared,
                                                               ProcessRunner* runner, QString source,
                                                               MediaItemPtr item, QString target, int maxSize) {
    try {
        if (isPhoto(*item)) {
            // The source is no use as a fallback here, since the screens cannot show it; a failed
            // resize therefore gives none. For readable photos below, the source itself is
            // returned instead.
            if (!shownAsIs(*item)) {
                auto resized = _resize(shared, source, target, maxSize);
                co_return co_await resized;
            }
            if (QFileInfo(source).size() < kSmallPhotoBytes)
                co_return source;
            auto resized = _resize(shared, source, target, maxSize);
            const std::optional<QString> result = co_await resized;
            co_return result ? result : std::optional<QString>(source);
        }
        if (item->type == MediaType::video) {
            // The plain pointer stays valid because this coroutine holds shared, which owns the
            // converter, until it ends.
            ImageConverter* converter = shared->converter.get();
            auto rendered = [converter, source, target, maxSize]() {
                return converter->videoFrame(source, target, maxSize);
            };
            auto frame = shared->toolSlots.run(rendered);
            const std::optional<QString> png = co_await frame;
            if (png)
                co_return png;
            // The second attempt, when the converter gave no frame: ffmpeg writes a single frame,
            // with "-y" to overwrite without asking. maxSize is the width, and -2 derives an even
            // height from the proportions: at 300, a 1920x1080 video gives 300x168.
            const QStringList arguments = {QStringLiteral("-y"),
                                           QStringLiteral("-loglevel"),
                                           QStringLiteral("error"),
                                           QStringLiteral("-i"),
                                           source,
                                           QStringLiteral("-frames:v"),
                                           QStringLiteral("1"),
                                           QStringLiteral("-vf"),
                                           QStringLiteral("scale=%1:-2").arg(maxSize),
                                           target};
            auto run = _tryRun(shared, runner, QStringLiteral("ffmpeg"), arguments);
            const bool ok = co_await run;
            if (ok && nonEmptyFile(target))
                co_return target;
            // Clears away a partial file, because preview() accepts whatever exists at the target.
            QFile::remove(target);
            co_return std::nullopt;
        }
    } catch (...) {
    }
    // Reached for other media types and after an exception, which counts as a failed conversion.
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ThumbnailService::_resize(std::shared_ptr<Shared> shared, QString source,
                                                              QString target, int maxSize) {
    ImageConverter* converter = shared->converter.get();
    auto work = [converter, source, target, maxSize]() { return converter->resize(source, target, maxSize); };
    auto limited = shared->toolSlots.run(work);
    const bool ok = co_await limited;
    // The converter's word is not enough: the file must also exist and hold data.
    if (ok && nonEmptyFile(target))
        co_return target;
    co_return std::nullopt;
}

QCoro::Task<bool> ThumbnailService::_tryRun(std::shared_ptr<Shared> shared, ProcessRunner* runner, QString tool,
                                            QStringList arguments) {
    // The tool starts only when toolSlots grants a turn. A null runner is allowed; runTool() then
    // searches the application's own PATH.
    auto once = [runner, tool, arguments]() { return runTool(runner, tool, arguments); };
    auto limited = shared->toolSlots.run(once);
    co_return co_await limited;
}

QCoro::Task<qint64> ThumbnailService::cacheSize() {
    // The walk over the files happens on a pool thread, so the calling thread stays free; the root
    // path is worked out before the hand-over.
    auto future = QtConcurrent::run(&folderBytes, Paths::cacheDir());
    co_return co_await future;
}

QCoro::Task<> ThumbnailService::clearCache() {
    QPointer<ThumbnailService> self(this);
    // Removes the cached files of all devices, not just this one.
    auto future = QtConcurrent::run(&removeFolders, Paths::cacheDir());
    co_await future;
    if (!self)
        co_return;
    // Emptied so that the next use creates the removed folders again. With the state unknown, the
    // phone's thumbnails are probed afresh; the remembered version is not read until a new hit
    // sets it.
    cacheDir_.clear();
    fullDir_.clear();
    deviceThumbsState_ = DeviceThumbsState::unknown;
    deviceThumbFailures_ = 0;
}

}  // namespace corvane
