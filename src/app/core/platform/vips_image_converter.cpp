#include "core/platform/vips_image_converter.h"

#include <QByteArray>
#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "core/platform/vips_library.h"

#include <algorithm>
#include <mutex>

namespace corvane {

namespace {

// A pool of its own, set up when it is first used.
struct NamedPool : QThreadPool {
    NamedPool(int threads, const char* name) {
        setMaxThreadCount(threads);
        setObjectName(QString::fromLatin1(name));
    }
};

// Conversions run here rather than on the global pool, so that a burst of
// thumbnails never starves the application's other background work. Callers
// limit concurrency further (three converter runs per thumbnail service).
QThreadPool& workers() {
    static NamedPool pool(3, "image-converter");
    return pool;
}

// Full-size conversions (the transfer engine's HEIC to JPEG) have a worker
// of their own: a screen full of thumbnails never holds a transfer back,
// and a long conversion never takes a thumbnail's thread.
QThreadPool& conversionWorker() {
    static NamedPool pool(1, "jpeg-conversion");
    return pool;
}

// The library once started; the converter's functions run only after
// startVips() said yes.
const VipsLibrary& vips() { return *VipsLibrary::get(); }

// Owns one VipsImage reference.
struct ImageRef {
    VipsImage* image = nullptr;
    ImageRef() = default;
    ImageRef(const ImageRef&) = delete;
    ImageRef& operator=(const ImageRef&) = delete;
    ~ImageRef() {
        if (image)
            vips().objectUnref(image);
    }
    VipsImage** out() { return &image; }
};

// Ends one job on a worker thread: forgets libvips' error text (it is global
// and would only grow) and frees the thread's private buffers, since pool
// threads come and go.
struct JobScope {
    ~JobScope() {
        vips().errorClear();
        vips().threadShutdown();
    }
};

QString temporaryName(const QString& target) {
    return target + QStringLiteral(".tmp.jpg");
}

// Moves the finished temporary file over the target; removes it on failure.
bool commit(bool written, const QString& temporary, const QString& target) {
    if (written && QFile(temporary).size() > 0) {
        QFile::remove(target);
        if (QFile::rename(temporary, target))
            return true;
    }
    QFile::remove(temporary);
    return false;
}

bool isHeifLoader(const char* loader) {
    return loader && vips().isprefix("VipsForeignLoadHeif", loader);
}

// The embedded thumbnail of a HEIF file when it is at least maxSize on its
// longer side and really smaller than the main image; otherwise nothing.
bool openEmbeddedThumbnail(const QByteArray& file, int maxSize, ImageRef* thumbnail) {
    ImageRef main;
    if (vips().heifload(file.constData(), main.out(), nullptr) != 0)
        return false;
    if (vips().heifload(file.constData(), thumbnail->out(), "thumbnail", TRUE, nullptr) != 0)
        return false;
    const VipsImage* t = thumbnail->image;
    const bool smaller = t->Xsize < main.image->Xsize || t->Ysize < main.image->Ysize;
    return smaller && std::max(t->Xsize, t->Ysize) >= maxSize;
}

}  // namespace

bool VipsImageConverter::startVips() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, []() {
        const VipsLibrary* lib = VipsLibrary::get();
        started = lib != nullptr;
        if (started) {
            // Every file is read once; the operation cache would only hold
            // memory and open files, and could answer for a file that was
            // replaced at the same path.
            lib->cacheSetMax(0);
        }
    });
    return started;
}

std::optional<VipsImageConverter::ResizeRoute> VipsImageConverter::resizeFile(const QString& source,
                                                                               const QString& target,
                                                                               int maxSize) {
    if (maxSize < 1 || !startVips())
        return std::nullopt;
    JobScope scope;
    const QByteArray in = QFile::encodeName(source);
    const QString temporary = temporaryName(target);
    const QByteArray out = QFile::encodeName(temporary);

    const char* loader = vips().foreignFindLoad(in.constData());
    if (!loader)
        return std::nullopt;

    ImageRef embedded;
    ImageRef small;
    ResizeRoute route = ResizeRoute::fullImage;
    int rc;
    if (isHeifLoader(loader) && openEmbeddedThumbnail(in, maxSize, &embedded)) {
        route = ResizeRoute::embeddedThumbnail;
        rc = vips().thumbnailImage(embedded.image, small.out(), maxSize, "height", maxSize, "size",
                                  VIPS_SIZE_DOWN, nullptr);
    } else {
        rc = vips().thumbnail(in.constData(), small.out(), maxSize, "height", maxSize, "size", VIPS_SIZE_DOWN,
                            nullptr);
    }
    if (rc == 0)
        rc = vips().jpegsave(small.image, out.constData(), "Q", kThumbnailQuality, "strip", TRUE, nullptr);
    if (!commit(rc == 0, temporary, target))
        return std::nullopt;
    return route;
}

bool VipsImageConverter::convertFile(const QString& source, const QString& target, int quality) {
    if (!startVips())
        return false;
    JobScope scope;
    const QByteArray in = QFile::encodeName(source);
    const QString temporary = temporaryName(target);
    const QByteArray out = QFile::encodeName(temporary);

    ImageRef image;
    if (!vips().foreignFindLoad(in.constData()) ||
        !(image.image = vips().imageNewFromFile(in.constData(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr)))
        return false;

    const char* loader = nullptr;
    if (vips().imageGetTypeof(image.image, VIPS_META_LOADER) &&
        vips().imageGetString(image.image, VIPS_META_LOADER, &loader) != 0)
        loader = nullptr;
    VipsImage* toSave = image.image;
    ImageRef upright;
    if (loader && vips().isprefix("heifload", loader)) {
        // libheif has already applied the container's rotation to the
        // pixels, so the EXIF orientation written out must say "upright" or
        // viewers would turn the photo a second time.
        if (vips().copy(image.image, upright.out(), nullptr) != 0)
            return false;
        vips().imageSetInt(upright.image, VIPS_META_ORIENTATION, 1);
        toSave = upright.image;
    }
    const int rc = vips().jpegsave(toSave, out.constData(), "Q", std::clamp(quality, 1, 100), nullptr);
    return commit(rc == 0, temporary, target);
}

namespace {

bool resizeJob(QString source, QString target, int maxSize) {
    return VipsImageConverter::resizeFile(source, target, maxSize).has_value();
}

bool convertJob(QString source, QString target, int quality) {
    return VipsImageConverter::convertFile(source, target, quality);
}

}  // namespace

QCoro::Task<bool> VipsImageConverter::resize(QString source, QString target, int maxSize) {
    auto future = QtConcurrent::run(&workers(), &resizeJob, source, target, maxSize);
    co_return co_await future;
}

QCoro::Task<bool> VipsImageConverter::convertToJpeg(QString source, QString target, int quality) {
    auto future = QtConcurrent::run(&conversionWorker(), &convertJob, source, target, quality);
    co_return co_await future;
}

QCoro::Task<std::optional<QString>> VipsImageConverter::videoFrame(QString, QString, int) {
    co_return std::nullopt;
}

}  // namespace corvane
