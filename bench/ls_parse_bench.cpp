// Parsing a 10,000-line "ls -l" listing against the simulated afcclient's
// own run time for that listing, side by side in one run: a phone folder of
// 10,000 files is made once, the listing is taken with the simulated tool
// (whole-process wall time), then the same output is parsed from the bytes
// the tool wrote, decoding included, as the tool runner hands it over.
// Prints the ratio at the end; the target is below 0.10.
#include "core/platform/scratch_dir.h"
#include "services/afc_client_backend.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include <sys/resource.h>

namespace {

// Used both as the number of files made and as the lowest line or entry count a run must reach to
// be accepted.
constexpr int kFiles = 10000;
const QString kFolder = QStringLiteral("/DCIM/100APPLE");

// Null until setUp() first runs, so it also marks whether the fixture exists. main() deletes it
// after the benchmarks.
corvane::ScratchDir* workDir = nullptr;
QString udid;
QString afcclient;
QProcessEnvironment env;
// Filled once by an untimed run in setUp(); every parse iteration reads these same bytes.
QByteArray listing;
// These four hold means per iteration, in seconds. They stay zero when their benchmark did not
// run, which main() checks before dividing.
double parseSeconds = 0;
double toolSeconds = 0;
double toolCpuSeconds = 0;
double parseCpuSeconds = 0;

// Counts only children that have ended and been waited for, so read it after waitForFinished() and
// use the difference of two readings.
double childCpu() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double selfCpu() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Trimming drops the trailing newline, because setUp() puts the printed udid straight into a path.
QString runSim(const QStringList& args) {
    QProcess sim;
    sim.start(QStringLiteral(CORVANE_BIN_DIR "/phone-sim"), args);
    sim.waitForFinished(-1);
    return QString::fromUtf8(sim.readAllStandardOutput()).trimmed();
}

// Both benchmarks call this, so either can run alone under a filter. The first call does the work;
// later ones only report whether a listing was captured.
bool setUp() {
    if (workDir)
        return !listing.isEmpty();
    workDir = new corvane::ScratchDir;
    const QString root = workDir->filePath(QStringLiteral("root"));
    const QString bin = workDir->filePath(QStringLiteral("bin"));
    // Must come before the folder is built below, since the udid printed here is part of its path.
    udid = runSim({QStringLiteral("make"), root, QStringLiteral("--photos"), QStringLiteral("1"),
                   QStringLiteral("--no-db")});
    runSim({QStringLiteral("tools"), bin});
    afcclient = bin + QStringLiteral("/afcclient");
    env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PHONE_SIM_DIR"), root);
    // Files of varied names and sizes, like a long camera roll.
    const QString dir = root + QLatin1Char('/') + udid + QStringLiteral("/media") + kFolder;
    QDir().mkpath(dir);
    for (int i = 0; i < kFiles; ++i) {
        // The number is padded to five digits and every third file is a MOV: 7 gives
        // IMG_00007.HEIC, 9 gives IMG_00009.MOV.
        QFile file(dir + QStringLiteral("/IMG_%1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(i % 3 ? "HEIC" : "MOV"));
        file.open(QIODevice::WriteOnly);
        // Sets the length without writing contents. For i = 1000, 7919000 % 5000000 is 2919000, so
        // the size is 2920000; sizes stay within 1000 to 5000999.
        file.resize(1000 + static_cast<qint64>(i) * 7919 % 5000000);
        // One capture every 97 seconds: every line has its own time.
        file.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000 + static_cast<qint64>(i) * 97),
                         QFileDevice::FileModificationTime);
    }
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(afcclient, {QStringLiteral("-u"), udid, QStringLiteral("--"), QStringLiteral("ls"),
                           QStringLiteral("-l"), kFolder});
    tool.waitForFinished(-1);
    listing = tool.readAllStandardOutput();
    return listing.count('\n') >= kFiles;
}

void BM_SimulatedAfcclientLsLong(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("could not make the simulated phone (is phone-sim built?)");
        return;
    }
    double total = 0;
    // Read after setUp(), so that the processes it started are not counted.
    const double cpuBefore = childCpu();
    for (auto _ : state) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        const auto start = std::chrono::steady_clock::now();
        tool.start(afcclient, {QStringLiteral("-u"), udid, QStringLiteral("--"), QStringLiteral("ls"),
                               QStringLiteral("-l"), kFolder});
        tool.waitForFinished(-1);
        // Inside the timed span, so collecting the output counts towards the tool's time.
        const QByteArray out = tool.readAllStandardOutput();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (tool.exitCode() != 0 || out.count('\n') < kFiles)
            state.SkipWithError("afcclient failed");
    }
    toolSeconds = total / static_cast<double>(state.iterations());
    toolCpuSeconds = (childCpu() - cpuBefore) / static_cast<double>(state.iterations());
    state.counters["child_cpu_ms"] = toolCpuSeconds * 1000;
}

void BM_ParseLong(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("could not make the simulated phone (is phone-sim built?)");
        return;
    }
    double total = 0;
    const double cpuBefore = selfCpu();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Decoding is timed with the parsing. Freeing the entries falls outside the wall time but
        // inside the processor time, which spans the whole loop.
        const auto entries = corvane::AfcClientBackend::_parseLong(QString::fromUtf8(listing), kFolder);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The result can be empty, so it is tested before its size is read.
        if (!entries || entries->size() < kFiles)
            state.SkipWithError("the listing did not parse");
        benchmark::DoNotOptimize(entries);
    }
    parseSeconds = total / static_cast<double>(state.iterations());
    parseCpuSeconds = (selfCpu() - cpuBefore) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_SimulatedAfcclientLsLong)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ParseLong)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Needs both means: a filter that runs one benchmark prints no ratio. For example, 0.02 s
    // against 0.5 s prints 0.040.
    if (parseSeconds > 0 && toolSeconds > 0) {
        std::printf("parse / simulated afcclient ls -l, wall time = %.3f (target < 0.10)\n", parseSeconds / toolSeconds);
        if (toolCpuSeconds > 0)
            std::printf("parse / simulated afcclient ls -l, CPU time  = %.3f\n", parseCpuSeconds / toolCpuSeconds);
    }
    delete workDir;
    return 0;
}
