// The preview dialog against the bare libraries, side by side in one run.
// Run under any X display (video needs OpenGL):
//   xvfb-run -a -s "-screen 0 1440x900x24" build/bin/preview_bench
// Figures (medians; rounds alternate the application and the baseline, after
// one warm-up round of each):
//   heic   a 12 MP HEIC whose original is in the cache and whose thumbnail
//          is memoised (as after the gallery showed it): from opening the
//          preview to the first frame that shows the large preview, against
//          vips_thumbnail of the same file to the same size (2048) decoded
//          into memory on this thread
//   video  a 1080p H.264 clip in the cache: from opening the preview to the
//          first frame that shows a video frame, against the whole run of
//          `mpv --vo=null --frames=1` on the same file
// The last line is {"heicPreviewRatio":…,"videoFirstFrameRatio":…}.
#include "bench_app.h"
#include "core/platform/vips_image_converter.h"
#include "ui/controls/thumb_memo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QStandardPaths>

#include <vips/vips.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace corvane;
using bench::findIn;

constexpr int kRounds = 5;

// A phone that delivers nothing: every file the bench opens is in the cache.
class NoPhone : public AfcBackend {
public:
    QCoro::Task<QList<AfcEntry>> list(QString) override { co_return {}; }
    QCoro::Task<bool> exists(QString) override { co_return false; }
    QCoro::Task<bool> get(QString, QString, const void*) override { co_return false; }
    QCoro::Task<bool> remove(QString) override { co_return false; }
    QCoro::Task<> open() override { co_return; }
    QCoro::Task<> close() override { co_return; }
    void abortActive(const void*) override {}
    QCoro::Task<bool> reachable() override { co_return true; }
};

bool run(const QString& program, const QStringList& arguments, int limitMs = 900000) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    const bool done = process.waitForFinished(limitMs) && process.exitStatus() == QProcess::NormalExit &&
                      process.exitCode() == 0;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    return done;
}

// The sources, made once in the user's cache folder: a photo-like 12 MP
// HEIC and a 3-second 1080p H.264 clip in a QuickTime file.
bool makeSources(const QString& dir) {
    QDir().mkpath(dir);
    const QString heic = dir + "/photo.heic";
    if (!QFile::exists(heic)) {
        std::fputs("making the 12 MP HEIC once (heif-enc takes a while)...\n", stderr);
        const QString png = dir + "/photo.png";
        VipsImage *xy = nullptr, *noise = nullptr, *sum = nullptr, *u8 = nullptr;
        bool ok = vips_xyz(&xy, 4032, 3024, nullptr) == 0 &&
                  vips_gaussnoise(&noise, 4032, 3024, "mean", 96.0, "sigma", 8.0, nullptr) == 0 &&
                  vips_add(xy, noise, &sum, nullptr) == 0 && vips_cast_uchar(sum, &u8, nullptr) == 0;
        VipsImage* bands[3] = {u8, u8, u8};
        VipsImage* rgb = nullptr;
        ok = ok && vips_bandjoin(bands, &rgb, 3, nullptr) == 0 &&
             vips_pngsave(rgb, QFile::encodeName(png).constData(), "compression", 1, nullptr) == 0;
        for (VipsImage* image : {xy, noise, sum, u8, rgb})
            if (image)
                g_object_unref(image);
        ok = ok && run("heif-enc", {"-q", "50", "-t", "640", "-o", heic, png});
        QFile::remove(png);
        if (!ok)
            return false;
    }
    const QString clip = dir + "/clip.mov";
    if (!QFile::exists(clip) &&
        !run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "3", "-c:v",
                        "libx264", "-pix_fmt", "yuv420p", "-f", "mov", "-y", clip}))
        return false;
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Opens the preview on `path` and returns the milliseconds until the first
// frame swapped after `ready` holds for the dialog's content; -1 on time-out.
template <typename Ready>
double timeToFrame(QQuickWindow* window, QObject* launcher, const QString& path, Ready ready) {
    QElapsedTimer clock;
    clock.start();
    QVariant result;
    QMetaObject::invokeMethod(launcher, "show", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, path),
                              Q_ARG(QVariant, QStringList{path}));
    QPointer<QObject> dialog = result.value<QObject*>();
    if (!dialog)
        return -1;
    bool armed = false;
    double shownAt = -1;
    auto watch = bench::onFrames(window, [&] {
        if (armed && shownAt < 0)
            shownAt = double(clock.nsecsElapsed()) / 1e6;
    });
    const bool seen = QTest::qWaitFor(
        [&] {
            if (!armed && dialog && ready(dialog->property("contentItem").value<QQuickItem*>())) {
                armed = true;
                window->update();
            }
            return shownAt >= 0;
        },
        60000);
    watch.reset();
    if (!seen) {
        // What the dialog shows when it timed out.
        QQuickItem* content = dialog ? dialog->property("contentItem").value<QQuickItem*>() : nullptr;
        QObject* picture = findIn(content, "previewPicture");
        QObject* player = findIn(content, "videoPlayer");
        const QString source = picture ? picture->property("source").toString() : QString();
        const QString error = player ? player->property("error").toString() : QString();
        std::fprintf(stderr, "timed out: picture %d (status %d, source '%s'), player %d (error '%s')\n",
                     picture ? 1 : 0, picture ? picture->property("status").toInt() : -1, qPrintable(source),
                     player ? 1 : 0, qPrintable(error));
    }
    if (dialog)
        QMetaObject::invokeMethod(dialog, "close");
    (void)QTest::qWaitFor([&] { return dialog.isNull(); }, 5000);
    QTest::qWait(300);
    return seen ? shownAt : -1;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (!VipsImageConverter::startVips())
        return 1;
    // No operation cache: the baseline opens the same file every round.
    vips_cache_set_max(0);
    const QString sources =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/corvane/preview-bench";
    if (!makeSources(sources)) {
        std::fputs("could not make the source files\n", stderr);
        return 1;
    }
    const QString heicSource = sources + "/photo.heic";
    const QString clipSource = sources + "/clip.mov";

    bench::BenchApp bench;
    if (!bench.start())
        return 1;
    QQuickWindow* window = bench.window;
    const ScratchDir& scratch = bench.scratch;

    // The library: the clip and one HEIC per round (a picture already on
    // screen once would come from Qt's image cache), all originals already
    // downloaded, the photos' thumbnails in the cache.
    const QString clipPath = "/DCIM/100APPLE/IMG_0900.MOV";
    auto clip = std::make_shared<MediaItem>(clipPath, "IMG_0900.MOV", QFileInfo(clipSource).size(), MediaType::video);
    clip->duration = 3;
    auto backend = std::make_shared<NoPhone>();
    auto thumbs = std::make_shared<ThumbnailService>(QStringLiteral("preview-bench"));
    thumbs->setBackend(backend.get());
    QList<MediaItemPtr> items{clip};
    QStringList photoPaths;
    bool filled =
        QFile::copy(clipSource, thumbs->fullDir() + "/" + ThumbnailService::keyFor(clipPath) + clip->extension());
    const QString thumbnail = scratch.path() + "/thumbnail.jpg";
    filled = filled && VipsImageConverter::resizeFile(heicSource, thumbnail, 512).has_value();
    for (int round = 0; round <= kRounds && filled; ++round) {
        const QString name = QStringLiteral("IMG_%1.HEIC").arg(round + 1, 4, 10, QLatin1Char('0'));
        const QString path = "/DCIM/100APPLE/" + name;
        auto photo = std::make_shared<MediaItem>(path, name, QFileInfo(heicSource).size(), MediaType::photo);
        photo->width = 4032;
        photo->height = 3024;
        items << photo;
        photoPaths << path;
        const QString key = ThumbnailService::keyFor(path);
        filled = QFile::copy(heicSource, thumbs->fullDir() + "/" + key + photo->extension()) &&
                 QFile::copy(thumbnail, thumbs->cacheDir() + "/" + key + ".jpg");
    }
    if (!filled) {
        std::fputs("could not fill the cache\n", stderr);
        return 1;
    }
    bench.showLibrary(items, thumbs, backend);
    ThumbMemo::instance().clear();

    QQmlComponent component(&bench.engine);
    component.setData("import QtQuick\nimport Corvane\n"
                      "QtObject { function show(path, items) { return Dialogs.showPreview({path: path}, items) } }",
                      QUrl("file:///preview_launcher.qml"));
    std::unique_ptr<QObject> launcher(component.create());
    if (!launcher) {
        std::fputs(qPrintable(component.errorString()), stderr);
        return 1;
    }
    QTest::qWait(500);

    const QByteArray heicName = QFile::encodeName(heicSource);
    std::vector<double> heicApp, heicBare, videoApp, videoBare;
    bool failed = false;
    for (int round = 0; round <= kRounds; ++round) {
        // The large preview in the dialog, made from the cached original.
        const double app = timeToFrame(window, launcher.get(), photoPaths[round], [](QQuickItem* content) {
            QObject* picture = findIn(content, "previewPicture");
            return picture && picture->property("status").toInt() == 1;
        });
        // The same decode and resize with the bare library.
        QElapsedTimer bareClock;
        bareClock.start();
        VipsImage* small = nullptr;
        bool bareOk = vips_thumbnail(heicName.constData(), &small, ThumbnailService::kPreviewSize, "height",
                                     ThumbnailService::kPreviewSize, "size", VIPS_SIZE_DOWN, nullptr) == 0;
        size_t bytes = 0;
        void* pixels = bareOk ? vips_image_write_to_memory(small, &bytes) : nullptr;
        const double bare = double(bareClock.nsecsElapsed()) / 1e6;
        bareOk = bareOk && pixels != nullptr;
        g_free(pixels);
        if (small)
            g_object_unref(small);

        // The clip's first frame in the dialog, against mpv alone.
        const double video = timeToFrame(window, launcher.get(), clipPath, [](QQuickItem* content) {
            QObject* player = findIn(content, "videoPlayer");
            return player && player->property("frameShown").toBool();
        });
        QElapsedTimer mpvClock;
        mpvClock.start();
        const bool mpvOk = run("mpv", {"--vo=null", "--frames=1", clipSource}, 60000);
        const double mpv = double(mpvClock.nsecsElapsed()) / 1e6;

        if (app < 0 || video < 0 || !bareOk || !mpvOk) {
            std::fprintf(stderr, "round %d failed (heic %.0f, video %.0f, vips %d, mpv %d)\n", round, app, video,
                         int(bareOk), int(mpvOk));
            failed = true;
            break;
        }
        std::fprintf(stderr, "round %d: heic %.0f / %.0f ms, video %.0f / %.0f ms\n", round, app, bare, video, mpv);
        if (round == 0)
            continue;  // warm-up: shaders, the decoders' first use
        heicApp.push_back(app);
        heicBare.push_back(bare);
        videoApp.push_back(video);
        videoBare.push_back(mpv);
    }
    launcher.reset();
    if (failed)
        return 1;

    std::printf("heic   preview on screen %.1f ms   vips decode and resize %.1f ms (medians of %d)\n",
                median(heicApp), median(heicBare), kRounds);
    std::printf("video  first frame on screen %.1f ms   mpv --vo=null --frames=1 %.1f ms (medians of %d)\n",
                median(videoApp), median(videoBare), kRounds);
    std::printf("{\"heicPreviewRatio\":%.3f,\"videoFirstFrameRatio\":%.3f}\n", median(heicApp) / median(heicBare),
                median(videoApp) / median(videoBare));
    std::fflush(stdout);
    return 0;
}
