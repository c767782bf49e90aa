// The gallery over 100,000 items against a bare GridView of coloured
// rectangles with the same cell size and count, in the same window and the
// same run. Run under any X display:
//   xvfb-run -a -s "-screen 0 1440x900x24" build/bin/gallery_bench
// Figures (rounds alternate gallery and bare grid):
//   frame   mean and 95th percentile of the frame intervals while the view
//           scrolls down by a fixed step every frame (the gallery's
//           thumbnails are in the cache: every item points at one small JPEG)
//   open    from the section switch (or the bare grid's creation) to the
//           first frame that shows tiles
//   rss     resident memory with the gallery shown after the flicks, against
//           the same program showing the connect screen with the same library
// `--open-only` leaves the flicks out (a quick look at the opening times).
// The last line is {"frameMeanRatio":…,"frameP95Ratio":…,"openRatio":…,"rssRatio":…}.
#include "bench_app.h"
#include "providers/settings_provider.h"
#include "ui/controls/thumb_memo.h"
#include "ui/controls/thumb_request.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QScopeGuard>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace corvane;
using bench::findIn;

constexpr int kItems = 100000;
constexpr int kFrames = 240;      // frames per flick
constexpr double kStep = 90;      // pixels scrolled per frame
constexpr int kRounds = 3;

QList<MediaItemPtr> makeItems() {
    QList<MediaItemPtr> out;
    out.reserve(kItems);
    std::mt19937 random(11);
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::LocalTime);
    for (int i = 0; i < kItems; ++i) {
        const QString name = QStringLiteral("IMG_%1.HEIC").arg(i, 6, 10, QLatin1Char('0'));
        const MediaType type = i % 9 == 0 ? MediaType::video : i % 13 == 0 ? MediaType::livePhoto : MediaType::photo;
        auto item = std::make_shared<MediaItem>(QStringLiteral("/DCIM/%1APPLE/").arg(100 + i / 1000) + name, name,
                                                1000 + random() % 5000000, type);
        if (type == MediaType::video)
            item->duration = 3 + random() % 300;
        item->favorite = i % 17 == 0;
        item->created = start.addSecs(qint64(random() % (5 * 365 * 86400)));
        item->refreshDateMs();
        out.append(item);
    }
    return out;
}

// Every item's cached thumbnail is a hard link to a 512-pixel JPEG (one
// source per 50,000 links: ext4 allows 65,000 links to a file, and copying
// the rest took minutes).
void fillThumbnailCache(ThumbnailService& thumbs, const QList<MediaItemPtr>& items, const QString& scratch) {
    QImage image(512, 384, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x / 2, y / 2, 160));
    const QString dir = thumbs.cacheDir();
    QString source;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i % 50000 == 0) {
            source = scratch + QStringLiteral("/thumb-%1.jpg").arg(i / 50000);
            image.save(source, "JPEG", 80);
        }
        const QString target = dir + u'/' + ThumbnailService::keyFor(items[i]->path) + QStringLiteral(".jpg");
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0 &&
            !QFile::exists(target))
            QFile::copy(source, target);
    }
}

double residentMb() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Where the heap stands: bytes in use, free inside the allocator's arenas,
// and in blocks of their own (mmap).
QString heapNote() {
    const struct mallinfo2 info = mallinfo2();
    return QStringLiteral("heap in use %1 MB, free in arenas %2 MB, mapped %3 MB")
        .arg(double(info.uordblks) / 1048576.0, 0, 'f', 1)
        .arg(double(info.fordblks) / 1048576.0, 0, 'f', 1)
        .arg(double(info.hblkhd) / 1048576.0, 0, 'f', 1);
}

int countIn(QObject* node, const QString& name) {
    if (!node)
        return 0;
    int n = node->objectName() == name ? 1 : 0;
    if (auto* item = qobject_cast<QQuickItem*>(node))
        for (QQuickItem* child : item->childItems())
            n += countIn(child, name);
    return n;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Frames {
    std::vector<double> intervals;  // ms
    double mean() const {
        return intervals.empty() ? 0 : std::accumulate(intervals.begin(), intervals.end(), 0.0) / intervals.size();
    }
    double p95() const {
        if (intervals.empty())
            return 0;
        std::vector<double> sorted = intervals;
        std::sort(sorted.begin(), sorted.end());
        return sorted[size_t(0.95 * double(sorted.size() - 1))];
    }
};

// Scrolls the flickable down by kStep per frame from the top and records the
// time between swapped frames.
Frames flick(QQuickWindow* window, QObject* view) {
    Frames frames;
    view->setProperty("contentY", 0);
    QTest::qWait(200);
    QElapsedTimer clock;
    clock.start();
    double last = -1;
    int swapped = 0;
    const auto watch = bench::onFrames(window, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (last >= 0)
            frames.intervals.push_back(now - last);
        last = now;
        ++swapped;
        const double maxY = view->property("contentHeight").toDouble() - view->property("height").toDouble();
        view->setProperty("contentY", std::min(maxY, view->property("contentY").toDouble() + kStep));
        window->update();
    });
    window->update();
    (void)QTest::qWaitFor([&] { return swapped > kFrames; }, 60000);
    return frames;
}

const char* kBareGrid = R"(
import QtQuick
GridView {
    property real cell: 160
    anchors.fill: parent
    cellWidth: cell + 8
    cellHeight: cell + 8
    model: 100000
    reuseItems: true
    delegate: Rectangle {
        required property int index
        width: GridView.view.cell
        height: GridView.view.cell
        radius: 12
        color: Qt.hsla((index % 97) / 97, 0.5, 0.5, 1)
    }
}
)";

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // --open-only: the opening times alone (no flicks), for quick looks.
    const bool openOnly = app.arguments().contains(QStringLiteral("--open-only"));
    bench::BenchApp bench;
    if (!bench.start())
        return 1;
    QQuickWindow* window = bench.window;
    QObject* shell = bench.shell;

    const QList<MediaItemPtr> items = makeItems();
    ThumbnailService thumbs(QStringLiteral("gallery-bench"));
    fillThumbnailCache(thumbs, items, bench.scratch.path());
    ThumbRequest::setServiceOverride(&thumbs);
    const auto unsetOverride = qScopeGuard([] { ThumbRequest::setServiceOverride(nullptr); });
    bench.showLibrary(items);
    const double cell = SettingsProvider::instance() ? SettingsProvider::instance()->gridSize() : 160;
    QTest::qWait(500);
    const double rssConnect = residentMb();
    std::printf("connect screen: rss %.1f MB (%s)\n", rssConnect, qPrintable(heapNote()));

    std::vector<double> galleryOpen, bareOpen;
    Frames galleryFrames, bareFrames;
    double rssGallery = 0;
    QObject* content = findIn(window->contentItem(), "content");
    for (int round = 0; round < kRounds; ++round) {
        // The gallery: from the section switch to the first frame with tiles.
        QMetaObject::invokeMethod(shell, "_go", Q_ARG(QVariant, QStringLiteral("device")));
        QTest::qWait(400);
        ThumbMemo::instance().clear();
        QElapsedTimer open;
        open.start();
        const double cpuBefore = threadCpuMs();
        QMetaObject::invokeMethod(shell, "_go", Q_ARG(QVariant, QStringLiteral("photos")));
        const double switched = double(open.nsecsElapsed()) / 1e6;
        const double switchedCpu = threadCpuMs() - cpuBefore;
        bool shown = false;
        {
            const auto watch = bench::onFrames(window, [&] {
                if (!shown && findIn(window->contentItem(), "mediaTile")) {
                    shown = true;
                    galleryOpen.push_back(double(open.nsecsElapsed()) / 1e6);
                }
            });
            (void)QTest::qWaitFor([&] { return shown; }, 30000);
        }
        if (shown)
            std::printf("round %d  gallery open %.1f ms (the switch call %.1f ms, %.1f ms processor)  rss %.1f MB\n",
                        round, galleryOpen.back(), switched, switchedCpu, residentMb());
        std::printf("round %d  tiles %d, images %d\n", round, countIn(window->contentItem(), "mediaTile"),
                    countIn(window->contentItem(), "thumbImage"));
        QTest::qWait(400);
        QObject* grid = findIn(window->contentItem(), "galleryGrid");
        if (!shown || !grid) {
            std::fputs("the gallery showed no tiles\n", stderr);
            return 1;
        }
        const Frames g = openOnly ? Frames{} : flick(window, grid);
        galleryFrames.intervals.insert(galleryFrames.intervals.end(), g.intervals.begin(), g.intervals.end());
        rssGallery = std::max(rssGallery, residentMb());
        std::printf("round %d  after the flick: rss %.1f MB (%s)\n", round, residentMb(), qPrintable(heapNote()));

        // The bare grid in the same place.
        QMetaObject::invokeMethod(shell, "_go", Q_ARG(QVariant, QStringLiteral("device")));
        QTest::qWait(400);
        QQmlComponent component(&bench.engine);
        component.setData(kBareGrid, QUrl("file:///bare_grid.qml"));
        QElapsedTimer bareClock;
        bareClock.start();
        const double bareCpuBefore = threadCpuMs();
        std::unique_ptr<QQuickItem> bare(qobject_cast<QQuickItem*>(component.create()));
        if (!bare) {
            std::fputs(qPrintable(component.errorString()), stderr);
            return 1;
        }
        bare->setProperty("cell", cell);
        bare->setParentItem(qobject_cast<QQuickItem*>(content));
        bare->setZ(1000);
        const double bareCpu = threadCpuMs() - bareCpuBefore;
        bool bareShown = false;
        {
            const auto watch = bench::onFrames(window, [&] {
                if (!bareShown) {
                    bareShown = true;
                    bareOpen.push_back(double(bareClock.nsecsElapsed()) / 1e6);
                }
            });
            (void)QTest::qWaitFor([&] { return bareShown; }, 30000);
        }
        if (bareShown)
            std::printf("round %d  bare grid open %.1f ms (its creation %.1f ms processor)\n", round, bareOpen.back(),
                        bareCpu);
        QTest::qWait(400);
        const Frames b = openOnly ? Frames{} : flick(window, bare.get());
        bareFrames.intervals.insert(bareFrames.intervals.end(), b.intervals.begin(), b.intervals.end());
    }

    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    };
    std::printf("frames   gallery mean %.2f ms p95 %.2f ms   bare mean %.2f ms p95 %.2f ms\n", galleryFrames.mean(),
                galleryFrames.p95(), bareFrames.mean(), bareFrames.p95());
    std::printf("open     gallery %.1f ms   bare %.1f ms (medians of %d)\n", median(galleryOpen), median(bareOpen),
                kRounds);
    std::printf("rss      gallery %.1f MB   connect screen %.1f MB\n", rssGallery, rssConnect);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("{\"frameMeanRatio\":%.3f,\"frameP95Ratio\":%.3f,\"openRatio\":%.3f,\"rssRatio\":%.3f}\n",
                ratio(galleryFrames.mean(), bareFrames.mean()), ratio(galleryFrames.p95(), bareFrames.p95()),
                ratio(median(galleryOpen), median(bareOpen)), ratio(rssGallery, rssConnect));
    std::fflush(stdout);
    return 0;
}
