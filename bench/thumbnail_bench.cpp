// A 512-pixel thumbnail of a 12 MP JPEG and of a 12 MP HEIC (with the
// 640-pixel embedded thumbnail phones write), made three ways side by side:
//   in-process: the image layer as the thumbnail service runs it (under the
//               converter limit, on its worker thread, awaited on the event loop);
//   child:      `vipsthumbnail` as a child process on the same file;
//   bare:       vips_thumbnail + vips_jpegsave called directly on this thread.
// Prints child / in-process (target >= 3) and in-process / bare (target <= 1.2).
// The source files are made once and kept in the user's cache folder.
#include "core/async/async_semaphore.h"
#include "core/platform/scratch_dir.h"
#include "core/platform/vips_image_converter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <QCoroTask>

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

using corvane::AsyncSemaphore;
using corvane::VipsImageConverter;

namespace {

// 4032 × 3024 is 12,192,768 pixels. kSize bounds both sides, so this 4:3 picture comes out as 512
// × 384.
constexpr int kWidth = 4032;
constexpr int kHeight = 3024;
constexpr int kSize = 512;

// Set by makeSources(); source() builds its paths from it, so makeSources() has to run first.
QString sourceDir;
// Not owned: points at the ScratchDir on main()'s stack, set before the benchmarks run because
// target() dereferences it.
corvane::ScratchDir* outDir = nullptr;
std::map<std::string, double> seconds;  // "<kind>/<way>" → seconds per thumbnail

// A photo-like 12 MP picture: smooth gradients with mild sensor noise, so
// the JPEG lands near a phone's usual 3 to 4 MB.
VipsImage* picture() {
    VipsImage *xy = nullptr, *x = nullptr, *y = nullptr, *noise = nullptr, *r = nullptr, *g = nullptr, *b = nullptr,
              *rgb = nullptr, *u8 = nullptr, *out = nullptr;
    vips_xyz(&xy, kWidth, kHeight, nullptr);
    vips_extract_band(xy, &x, 0, nullptr);
    vips_extract_band(xy, &y, 1, nullptr);
    vips_gaussnoise(&noise, kWidth, kHeight, "mean", 0.0, "sigma", 6.0, nullptr);
    VipsImage *rx = nullptr, *gy = nullptr;
    // Stretches each coordinate over 0 to 255: column 2016 of 4032 gives 127.5. Red rises from
    // left to right, green from top to bottom, and blue stays around 128.
    vips_linear1(x, &rx, 255.0 / kWidth, 0.0, nullptr);
    vips_linear1(y, &gy, 255.0 / kHeight, 0.0, nullptr);
    vips_add(rx, noise, &r, nullptr);
    vips_add(gy, noise, &g, nullptr);
    vips_linear1(noise, &b, 1.0, 128.0, nullptr);
    VipsImage* bands[3] = {r, g, b};
    vips_bandjoin(bands, &rgb, 3, nullptr);
    // The sums are floating point and the noise can push them past either end; the cast clips them
    // to 0 to 255 instead of wrapping.
    vips_cast_uchar(rgb, &u8, nullptr);
    vips_copy(u8, &out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    // Each libvips image keeps references to the inputs it is computed from, so these can be
    // dropped here while `out` keeps the pipeline alive. The caller owns `out`.
    for (VipsImage* im : {xy, x, y, noise, rx, gy, r, g, b, rgb, u8})
        g_object_unref(im);
    return out;
}

// Both files must exist for the early return; if either is missing, both are made again. Needs
// libvips started and heif-enc on the PATH.
bool makeSources() {
    sourceDir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                QStringLiteral("/corvane/thumbnail-bench");
    QDir().mkpath(sourceDir);
    const QString jpeg = sourceDir + QStringLiteral("/photo.jpg");
    const QString heic = sourceDir + QStringLiteral("/photo.heic");
    if (QFile::exists(jpeg) && QFile::exists(heic))
        return true;
    VipsImage* image = picture();
    const QString png = sourceDir + QStringLiteral("/photo.png");
    // libvips evaluates lazily, so the pixels are computed during these saves and the image must
    // live until both are done. The PNG is a lossless input for heif-enc, so the HEIC carries no
    // JPEG artefacts.
    const bool saved = vips_jpegsave(image, QFile::encodeName(jpeg).constData(), "Q", 92, nullptr) == 0 &&
                       vips_pngsave(image, QFile::encodeName(png).constData(), "compression", 1, nullptr) == 0;
    g_object_unref(image);
    if (!saved)
        return false;
    std::fputs("making the 12 MP HEIC once (heif-enc takes a while)...\n", stderr);
    QProcess encoder;
    encoder.start(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("50"), QStringLiteral("-t"),
                                               QStringLiteral("640"), QStringLiteral("-o"), heic, png});
    const bool encoded = encoder.waitForFinished(900000) && encoder.exitCode() == 0;
    if (encoder.state() != QProcess::NotRunning)
        encoder.kill();
    // The PNG is only an intermediate and goes whether or not the encoding worked.
    QFile::remove(png);
    return encoded && QFile::exists(heic);
}

QString source(const std::string& kind) {
    return sourceDir + (kind == "jpeg" ? QStringLiteral("/photo.jpg") : QStringLiteral("/photo.heic"));
}

// One output file per way, overwritten in each iteration and by both kinds.
QString target(const char* way) {
    return outDir->filePath(QString::fromLatin1(way) + QStringLiteral(".jpg"));
}

// Runs `once` and returns its wall time in seconds. `once()` stands before `*ok` in the && so that
// it still runs after an earlier failure, while a single false keeps `*ok` false for good.
template <typename Fn>
double timed(Fn once, bool* ok) {
    const auto start = std::chrono::steady_clock::now();
    *ok = once() && *ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy because sorting reorders it. With 15 samples it returns index 7, the eighth
// smallest; an empty list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Each iteration makes the thumbnail all three ways in turn, so that the
// load of a shared machine falls on every way alike; medians are reported.
void BM_Thumbnail(benchmark::State& state, std::string kind) {
    VipsImageConverter converter;
    AsyncSemaphore toolSlots(3);
    const QString in = source(kind);
    const QByteArray inName = QFile::encodeName(in);
    const QString inProcessOut = target("in-process");
    // libvips reads the bracketed suffix as save options, matching the quality and stripping that
    // the bare way passes to vips_jpegsave.
    const QString childOut = target("child") + QStringLiteral("[Q=85,strip]");
    const QByteArray bareOut = QFile::encodeName(target("bare"));
    std::vector<double> inProcess, child, bare;
    bool ok = true;
    for (auto _ : state) {
        inProcess.push_back(timed(
            [&]() {
                // `work` is a named local, so the closure and what it captures by reference stay
                // alive until waitFor returns. waitFor spins an event loop meanwhile, so the time
                // includes the scheduling around the resize.
                auto work = [&]() { return converter.resize(in, inProcessOut, kSize); };
                auto limited = toolSlots.run(work);
                return QCoro::waitFor(std::move(limited));
            },
            &ok));
        child.push_back(timed(
            [&]() {
                QProcess tool;
                // Passes "512x512>", where ">" means shrink only. QProcess starts the tool without
                // a shell, so the character is not a redirection. Process start and library
                // loading count towards this way's time.
                tool.start(QStringLiteral("vipsthumbnail"), {in, QStringLiteral("-s"),
                                                             QStringLiteral("%1x%1>").arg(kSize),
                                                             QStringLiteral("-o"), childOut});
                return tool.waitForFinished(120000) && tool.exitCode() == 0;
            },
            &ok));
        bare.push_back(timed(
            [&]() {
                VipsImage* thumb = nullptr;
                // vips_thumbnail mostly sets up the pipeline; the save pulls the pixels through
                // it, so both calls belong in the timed part. If the first fails, && skips the
                // save.
                const bool done = vips_thumbnail(inName.constData(), &thumb, kSize, "height", kSize, "size",
                                                 VIPS_SIZE_DOWN, nullptr) == 0 &&
                                  vips_jpegsave(thumb, bareOut.constData(), "Q", 85, "strip", TRUE, nullptr) == 0;
                if (thumb)
                    g_object_unref(thumb);
                // libvips appends messages to an error buffer, so it is emptied before the next
                // iteration.
                vips_error_clear();
                return done;
            },
            &ok));
    }
    // One failure in any way drops the whole kind: nothing is stored in `seconds`, and main() then
    // prints no ratio for it.
    if (!ok) {
        state.SkipWithError("a thumbnail failed");
        return;
    }
    seconds[kind + "/in-process"] = median(inProcess);
    seconds[kind + "/child"] = median(child);
    seconds[kind + "/bare"] = median(bare);
    // The benchmark's own time covers all three ways together; these counters give each way's
    // median.
    state.counters["in_process_ms"] = median(inProcess) * 1000;
    state.counters["child_ms"] = median(child) * 1000;
    state.counters["bare_ms"] = median(bare) * 1000;
}

// The fixed count gives each way 15 samples per kind, an odd number with a true middle value.
BENCHMARK_CAPTURE(BM_Thumbnail, jpeg, std::string("jpeg"))->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_CAPTURE(BM_Thumbnail, heic, std::string("heic"))->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // libvips has to be started before makeSources() draws the picture, and || keeps that order.
    if (!VipsImageConverter::startVips() || !makeSources()) {
        std::fputs("could not make the source images\n", stderr);
        return 1;
    }
    // Declared here so that the folder outlives the benchmark runs that write into it.
    corvane::ScratchDir out;
    outDir = &out;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* kind : {"jpeg", "heic"}) {
        const std::string k(kind);
        // operator[] yields 0 for a kind that failed or was filtered out on the command line; the
        // check below then skips it and avoids dividing by zero. With 0.10 s in-process, 0.35 s
        // child and 0.08 s bare, the line shows 3.50 and 1.25.
        const double inProcess = seconds[k + "/in-process"];
        const double child = seconds[k + "/child"];
        const double bare = seconds[k + "/bare"];
        if (inProcess > 0 && child > 0 && bare > 0)
            std::printf("%s: child / in-process = %.2f (target >= 3), in-process / bare = %.2f (target <= 1.2)\n",
                        kind, child / inProcess, inProcess / bare);
    }
    return 0;
}
