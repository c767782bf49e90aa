// Resident memory per MediaItem at 100,000 items: a scan over an in-memory
// file listing (the entries are made per listing and freed, as a real
// listing's are), with the database merge's fields filled in. Reports bytes
// of resident memory per item; the target is at most 1024.
#include "services/afc_backend.h"
#include "services/media_scanner.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>
#include <qcorotask.h>

#include <cstdio>
#include <malloc.h>

namespace {

constexpr int kFolders = 100;
constexpr int kPerFolder = 1000;
double bytesPerItem = 0;

long residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4096 : 0;
}

// Lists 100 folders of 1,000 files: IMG_nnnnn.HEIC with every tenth a .MOV
// beside it (a live photo), as the phone names them.
class ListingBackend : public corvane::AfcBackend {
public:
    QCoro::Task<QList<corvane::AfcEntry>> list(QString folder) override {
        QList<corvane::AfcEntry> entries;
        if (folder == QLatin1String("/DCIM")) {
            for (int f = 0; f < kFolders; ++f) {
                const QString name = QString::number(100 + f) + QStringLiteral("APPLE");
                entries.append({folder + QLatin1Char('/') + name, name, true, 0, {}});
            }
            co_return entries;
        }
        const int base = folder.mid(6, 3).toInt() * 10000;
        for (int i = 0; i < kPerFolder; ++i) {
            const bool motion = i % 10 == 9;
            const QString name = QStringLiteral("IMG_%1.%2").arg(base + (motion ? i - 1 : i)).arg(motion ? "MOV" : "HEIC");
            entries.append({folder + QLatin1Char('/') + name, name, false, 2500000 + i,
                            QDateTime::currentDateTime()});
        }
        co_return entries;
    }
    QCoro::Task<bool> exists(QString) override { co_return false; }
    QCoro::Task<bool> get(QString, QString, const void*) override { co_return false; }
    QCoro::Task<bool> remove(QString) override { co_return false; }
    QCoro::Task<> open() override { co_return; }
    QCoro::Task<> close() override { co_return; }
    void abortActive(const void*) override {}
};

void BM_MediaItemMemory(benchmark::State& state) {
    for (auto _ : state) {
        malloc_trim(0);
        const long before = residentBytes();
        ListingBackend backend;
        corvane::MediaScanner scanner(&backend);
        auto items = QCoro::waitFor(scanner.scan({}, {}));
        for (const corvane::MediaItemPtr& item : items) {  // what the database merge adds
            item->created = QDateTime::currentDateTime();
            item->width = 4032;
            item->height = 3024;
            item->latitude = 35.7;
            item->longitude = 51.4;
            item->albumIds.insert(7);
        }
        malloc_trim(0);
        const long after = residentBytes();
        bytesPerItem = static_cast<double>(after - before) / static_cast<double>(items.size());
        state.counters["items"] = static_cast<double>(items.size());
        state.counters["bytesPerItem"] = bytesPerItem;
        benchmark::DoNotOptimize(items.data());
    }
}

BENCHMARK(BM_MediaItemMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("resident bytes per MediaItem = %.0f (target <= 1024), ratio %.3f\n", bytesPerItem,
                bytesPerItem / 1024.0);
    return 0;
}
