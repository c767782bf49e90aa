// The library view over 100,000 items, side by side with the bare sort it
// cannot do without: the visible list (newest first, a query and a date
// range active) against std::stable_sort of the same items by date, the
// month regrouping against that recomputation, and a burst of device
// notifications that change nothing.
#include "providers/device_provider.h"
#include "providers/library_provider.h"
#include "ui/controls/gallery_grid_model.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace corvane {

class DeviceProviderTestAccess {
public:
    static void setLibrary(DeviceProvider& device, QList<MediaItemPtr> items) {
        device.items_ = std::move(items);
        ++device.libraryRevision_;
        Q_EMIT device.changed();
    }
    static void notify(DeviceProvider& device) { Q_EMIT device.changed(); }
};

}  // namespace corvane

namespace {

using namespace corvane;

constexpr int kItems = 100000;

// A camera roll over five years: a photo every half hour or so, a few
// undated files, names IMG_0000.HEIC to IMG_9999.HEIC in ten folders.
const QList<MediaItemPtr>& items() {
    static const QList<MediaItemPtr> list = [] {
        QList<MediaItemPtr> out;
        std::mt19937 random(7);
        const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::LocalTime);
        for (int i = 0; i < kItems; ++i) {
            const QString name = QStringLiteral("IMG_%1.HEIC").arg(i % 10000, 4, 10, QLatin1Char('0'));
            auto item = std::make_shared<MediaItem>(
                QStringLiteral("/DCIM/%1APPLE/").arg(100 + i / 10000) + name, name, 1000 + random() % 5000000,
                i % 7 == 0 ? MediaType::video : MediaType::photo);
            if (i % 500 != 0)
                item->created = start.addSecs(qint64(random() % (5 * 365 * 86400)));
            item->refreshDateMs();
            out.append(item);
        }
        return out;
    }();
    return list;
}

LibraryProvider::Filters activeFilters() {
    LibraryProvider::Filters f;
    f.sort = SortMode::newest;
    f.query = QStringLiteral("img_1");
    f.from = QDateTime(QDate(2021, 1, 1), QTime(0, 0), Qt::LocalTime);
    f.to = QDateTime(QDate(2024, 6, 30), QTime(23, 59, 59, 999), Qt::LocalTime);
    return f;
}

void VisibleRecompute(benchmark::State& state) {
    const LibraryProvider::Filters f = activeFilters();
    for (auto _ : state)
        benchmark::DoNotOptimize(LibraryProvider::computeVisible(items(), f, nullptr));
}

// The same visible list with nothing filtered out: every item is sorted.
void VisibleRecomputeAll(benchmark::State& state) {
    LibraryProvider::Filters f;
    f.sort = SortMode::newest;
    for (auto _ : state)
        benchmark::DoNotOptimize(LibraryProvider::computeVisible(items(), f, nullptr));
}

// The baseline: a stable sort of all items by their stored epoch
// milliseconds, the cheapest date key there is (comparing the QDateTime
// values instead converts local times on every comparison and is several
// times slower, which would flatter the ratio).
void BareStableSortByDate(benchmark::State& state) {
    for (auto _ : state) {
        QList<MediaItemPtr> copy = items();
        std::stable_sort(copy.begin(), copy.end(), [](const MediaItemPtr& a, const MediaItemPtr& b) {
            return a->dateMs > b->dateMs;
        });
        benchmark::DoNotOptimize(copy);
    }
}

void RegroupIntoMonths(benchmark::State& state) {
    LibraryProvider::Filters f;
    const QList<MediaItemPtr> visible = LibraryProvider::computeVisible(items(), f, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(GalleryGridModel::groupSections(visible, SortMode::newest, false));
}

// Recomputations caused by 1,000 notifications with nothing changed.
void NotificationBurst(benchmark::State& state) {
    DeviceProvider device(nullptr);
    LibraryProvider library(&device, nullptr);
    DeviceProviderTestAccess::setLibrary(device, items());
    library.visible();
    const int before = library.computeCount();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            DeviceProviderTestAccess::notify(device);
            benchmark::DoNotOptimize(library.visible().size());
        }
    }
    state.counters["recomputations"] = library.computeCount() - before;
}

BENCHMARK(VisibleRecompute)->Unit(benchmark::kMillisecond);
BENCHMARK(VisibleRecomputeAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BareStableSortByDate)->Unit(benchmark::kMillisecond);
BENCHMARK(RegroupIntoMonths)->Unit(benchmark::kMillisecond);
BENCHMARK(NotificationBurst)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The 100,000 items are built before any timing starts.
    benchmark::DoNotOptimize(items().size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
