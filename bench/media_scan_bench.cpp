// Scanning a simulated camera roll of 50,000 files in 100 folders, against
// the summed run time of the same afcclient listings run directly, side by
// side. Prints the ratio at the end; the target is at most 1.10.
#include "services/afc_backend.h"
#include "services/binary_locator.h"
#include "services/media_scanner.h"
#include "services/process_runner.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcorotask.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kFolders = 100;
constexpr int kFiles = 50000;

QTemporaryDir* work = nullptr;
QString bin;
QString udid;
std::unique_ptr<corvane::BinaryLocator> locator;
std::unique_ptr<corvane::ProcessRunner> runner;
double scanSeconds = 0;
double listingSeconds = 0;
qsizetype scannedItems = 0;

QString sim(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(CORVANE_BIN_DIR "/phone-sim"), args);
    process.waitForFinished(-1);
    if (process.exitCode() != 0) {
        std::fprintf(stderr, "phone-sim failed: %s\n", process.readAllStandardError().constData());
        std::exit(1);
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void setUp() {
    if (work)
        return;
    work = new QTemporaryDir;
    const QString root = work->filePath(QStringLiteral("root"));
    bin = work->filePath(QStringLiteral("bin"));
    sim({QStringLiteral("tools"), bin});
    udid = sim({QStringLiteral("make"), root, QStringLiteral("--folders"), QString::number(kFolders),
                QStringLiteral("--photos"), QString::number(kFiles), QStringLiteral("--no-db")});
    qputenv("PHONE_SIM_DIR", root.toUtf8());
    locator = std::make_unique<corvane::BinaryLocator>(bin);
    runner = std::make_unique<corvane::ProcessRunner>(locator.get());
}

QCoro::Task<QList<corvane::MediaItemPtr>> scanOnce() {
    std::unique_ptr<corvane::AfcBackend> backend = corvane::AfcBackend::create(runner.get(), udid);
    corvane::MediaScanner scanner(backend.get());
    co_return co_await scanner.scan({}, {});
}

// The folders the scan lists: /DCIM and its sub-folders.
QStringList folders() {
    QStringList list{QStringLiteral("/DCIM")};
    QProcess ls;
    ls.start(bin + QStringLiteral("/afcclient"),
             {QStringLiteral("-u"), udid, QStringLiteral("--"), QStringLiteral("ls"), QStringLiteral("/DCIM")});
    ls.waitForFinished(-1);
    for (const QByteArray& line : ls.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            list.append(QStringLiteral("/DCIM/") + QString::fromUtf8(line.trimmed()));
    return list;
}

void BM_DirectListings(benchmark::State& state) {
    setUp();
    const QStringList toList = folders();
    double total = 0;
    for (auto _ : state) {
        for (const QString& folder : toList) {
            QProcess ls;
            ls.setStandardOutputFile(QProcess::nullDevice());
            const auto start = std::chrono::steady_clock::now();
            ls.start(bin + QStringLiteral("/afcclient"),
                     {QStringLiteral("-u"), udid, QStringLiteral("--"), QStringLiteral("ls"),
                      QStringLiteral("-l"), folder});
            ls.waitForFinished(-1);
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    state.counters["folders"] = static_cast<double>(toList.size());
    listingSeconds = total / static_cast<double>(state.iterations());
}

void BM_Scan(benchmark::State& state) {
    setUp();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto items = QCoro::waitFor(scanOnce());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        scannedItems = items.size();
    }
    state.counters["items"] = static_cast<double>(scannedItems);
    scanSeconds = total / static_cast<double>(state.iterations());
}

BENCHMARK(BM_DirectListings)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (scanSeconds > 0 && listingSeconds > 0)
        std::printf("scan / summed afcclient listings = %.3f (target <= 1.10), %lld items\n",
                    scanSeconds / listingSeconds, static_cast<long long>(scannedItems));
    runner.reset();
    locator.reset();
    delete work;
    return 0;
}
