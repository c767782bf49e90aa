// Scanning a simulated camera roll of 50,000 files in 100 folders, against
// the summed run time of the same afcclient listings run directly, side by
// side in rounds. Prints the ratio at the end; the target is at most 1.10.
// Between the two, each round also times the listings with their output
// read, through the application's runner, and through the afcclient backend
// (runner plus parsing), so that the report shows where the difference goes.
#include "core/platform/scratch_dir.h"
#include "services/afc_backend.h"
#include "services/binary_locator.h"
#include "services/media_scanner.h"
#include "services/process_runner.h"

#include <QCoreApplication>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int kFolders = 100;
constexpr int kFiles = 50000;

corvane::ScratchDir* work = nullptr;
QString bin;
QString udid;
std::unique_ptr<corvane::BinaryLocator> locator;
std::unique_ptr<corvane::ProcessRunner> runner;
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
    work = new corvane::ScratchDir;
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

// Wall time of one afcclient listing per folder, run one after another from
// this process with QProcess and waited for in place. `capture` reads the
// output through a pipe into memory, as any reader of a listing must;
// without it the output goes to /dev/null.
double directListings(const QStringList& toList, bool capture) {
    double total = 0;
    for (const QString& folder : toList) {
        QProcess ls;
        if (!capture)
            ls.setStandardOutputFile(QProcess::nullDevice());
        const auto start = std::chrono::steady_clock::now();
        ls.start(bin + QStringLiteral("/afcclient"),
                 {QStringLiteral("-u"), udid, QStringLiteral("--"), QStringLiteral("ls"), QStringLiteral("-l"),
                  folder});
        ls.waitForFinished(-1);
        if (capture)
            benchmark::DoNotOptimize(ls.readAllStandardOutput());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return total;
}

// The same listings through the application's runner (environment, time
// limit, event loop), without parsing: the runner's share of the scan.
QCoro::Task<> runnerListings(const QStringList& toList) {
    for (const QString& folder : toList) {
        const QStringList arguments{QStringLiteral("-u"), udid, QStringLiteral("--"), QStringLiteral("ls"),
                                    QStringLiteral("-l"), folder};
        const corvane::ProcessOutput output =
            co_await runner->run(QStringLiteral("afcclient"), arguments, std::chrono::seconds(120));
        benchmark::DoNotOptimize(output.stdOut.size());
    }
}

// The same listings through the afcclient backend: the runner plus the
// parsing of each listing into entries.
QCoro::Task<> backendListings(const QStringList& toList) {
    std::unique_ptr<corvane::AfcBackend> backend = corvane::AfcBackend::create(runner.get(), udid);
    for (const QString& folder : toList) {
        const QList<corvane::AfcEntry> entries = co_await backend->list(folder);
        benchmark::DoNotOptimize(entries.size());
    }
}

// Processor time, user and system, of this process (RUSAGE_SELF) or of its
// children that have ended and been waited for (RUSAGE_CHILDREN).
double cpuOf(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
std::map<std::string, std::pair<double, double>> cpuByPhase;  // this process, children

// Wall time of fn(); with a phase name, its processor time is added up too.
template <typename Fn>
double wallSeconds(Fn&& fn, const char* phase = nullptr) {
    const double self0 = cpuOf(RUSAGE_SELF), child0 = cpuOf(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    fn();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (phase) {
        cpuByPhase[phase].first += cpuOf(RUSAGE_SELF) - self0;
        cpuByPhase[phase].second += cpuOf(RUSAGE_CHILDREN) - child0;
    }
    return wall;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Totals {
    double direct = 0, captured = 0, runner = 0, backend = 0, scan = 0;
    std::vector<double> roundRatios;  // scan / direct, per round
    int rounds = 0;
} totals;

// Rounds of each way in turn, so that all of them meet the same load; the
// order flips every round. Reported: the scan against the direct listings
// summed over all rounds, and the spread of the per-round ratios.
void BM_ScanBesideListings(benchmark::State& state) {
    setUp();
    const QStringList toList = folders();
    for (auto _ : state) {
        double direct = 0, captured = 0, runnerSeconds = 0, backendSeconds = 0, scan = 0;
        auto doScan = [&] {
            QList<corvane::MediaItemPtr> items;  // freed after the timing: not part of the scan
            scan = wallSeconds([&] { items = QCoro::waitFor(scanOnce()); }, "scan");
            scannedItems = items.size();
        };
        auto doListings = [&] {
            wallSeconds([&] { direct = directListings(toList, false); }, "direct");
            wallSeconds([&] { captured = directListings(toList, true); }, "captured");
            runnerSeconds = wallSeconds([&] { QCoro::waitFor(runnerListings(toList)); }, "runner");
            backendSeconds = wallSeconds([&] { QCoro::waitFor(backendListings(toList)); }, "backend");
        };
        if (totals.rounds % 2 == 0) {
            doListings();
            doScan();
        } else {
            doScan();
            doListings();
        }
        state.SetIterationTime(scan);
        totals.direct += direct;
        totals.captured += captured;
        totals.runner += runnerSeconds;
        totals.backend += backendSeconds;
        totals.scan += scan;
        totals.roundRatios.push_back(scan / direct);
        ++totals.rounds;
    }
    state.counters["folders"] = static_cast<double>(toList.size());
    state.counters["items"] = static_cast<double>(scannedItems);
}

BENCHMARK(BM_ScanBesideListings)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (totals.rounds > 0) {
        const double n = totals.rounds;
        std::printf("per round: direct listings %.1f ms, output captured %.1f ms, through the runner %.1f ms, "
                    "through the backend (parsed) %.1f ms, scan %.1f ms\n",
                    1000 * totals.direct / n, 1000 * totals.captured / n, 1000 * totals.runner / n,
                    1000 * totals.backend / n, 1000 * totals.scan / n);
        std::printf("against the direct listings: captured %.3f, runner %.3f, backend %.3f, scan %.3f\n",
                    totals.captured / totals.direct, totals.runner / totals.direct, totals.backend / totals.direct,
                    totals.scan / totals.direct);
        for (const auto& [phase, cpu] : cpuByPhase)
            std::printf("%s: this process %.1f ms, children %.1f ms of processor time per round\n", phase.c_str(),
                        1000 * cpu.first / n, 1000 * cpu.second / n);
        std::sort(totals.roundRatios.begin(), totals.roundRatios.end());
        std::printf("scan / direct per round: min %.3f, median %.3f, max %.3f\n", totals.roundRatios.front(),
                    median(totals.roundRatios), totals.roundRatios.back());
        std::printf("scan / summed afcclient listings = %.3f (target <= 1.10), %lld items\n",
                    totals.scan / totals.direct, static_cast<long long>(scannedItems));
    }
    runner.reset();
    locator.reset();
    delete work;
    return 0;
}
