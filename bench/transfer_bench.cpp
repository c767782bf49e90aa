// The transfer engine copying from the simulated phone, side by side with
// the plain tools on the same files:
//  - 2,000 small files against a shell loop running the same `afcclient get`
//    commands (target: engine wall time at most 1.15 x the loop's);
//  - one 1 GB file against `cp` of the same bytes (target: engine throughput
//    at least 0.9 x cp's; the simulator copies locally, so this measures the
//    engine's own overhead).
// Each iteration runs both in turn so that load on the machine hits both
// alike; the ratios are printed at the end.
#include "services/afc_client_backend.h"
#include "services/binary_locator.h"
#include "services/process_runner.h"
#include "services/transfer_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

namespace {

constexpr int kSmallFiles = 2000;
constexpr qint64 kSmallSize = 24 * 1024;
constexpr qint64 kBigSize = qint64(1) << 30;

struct Setup {
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("phones"));
    QString bin = dir.filePath(QStringLiteral("bin"));
    QString udid;
    QList<corvane::MediaItemPtr> small;
    corvane::MediaItemPtr big;
    QString bigSource;
    QString script;  // the shell loop
};

Setup* setup = nullptr;
double engineSmall = 0, shellSmall = 0, engineBig = 0, cpBig = 0;

bool runQuiet(const QString& program, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return true;
}

void writeBytes(const QString& path, qint64 size, std::mt19937_64& random) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        auto* words = reinterpret_cast<quint64*>(block.data());
        for (qsizetype i = 0; i < block.size() / 8; ++i)
            words[i] = random();
        const qint64 n = std::min<qint64>(left, block.size());
        file.write(block.constData(), n);
        left -= n;
    }
}

bool prepare() {
    if (setup)
        return !setup->udid.isEmpty();
    setup = new Setup;
    const QString sim = QStringLiteral(CORVANE_BIN_DIR "/phone-sim");
    QDir().mkpath(setup->root);
    if (!runQuiet(sim, {QStringLiteral("tools"), setup->bin}) ||
        !runQuiet(sim, {QStringLiteral("make"), setup->root, QStringLiteral("--photos"), QStringLiteral("1"),
                        QStringLiteral("--no-db")},
                  &setup->udid))
        return false;
    qputenv("PHONE_SIM_DIR", setup->root.toUtf8());

    const QString media = setup->root + QLatin1Char('/') + setup->udid + QStringLiteral("/media");
    QDir().mkpath(media + QStringLiteral("/DCIM/200BENCH"));
    QDir().mkpath(media + QStringLiteral("/DCIM/201BENCH"));
    std::mt19937_64 random(7);
    QString script = QStringLiteral("set -e\ncd \"$1\"\n");
    for (int i = 0; i < kSmallFiles; ++i) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        const QString phonePath = QStringLiteral("/DCIM/200BENCH/") + name;
        writeBytes(media + phonePath, kSmallSize, random);
        auto item = std::make_shared<corvane::MediaItem>(phonePath, name, kSmallSize, corvane::MediaType::photo);
        item->modified = QDateTime(QDate(2024, 1, 1), QTime(12, 0));
        setup->small << item;
        script += QStringLiteral("\"%1/afcclient\" -u %2 -- get %3 %4\n").arg(setup->bin, setup->udid, phonePath, name);
    }
    setup->script = setup->dir.filePath(QStringLiteral("loop.sh"));
    QFile scriptFile(setup->script);
    scriptFile.open(QIODevice::WriteOnly);
    scriptFile.write(script.toUtf8());

    setup->bigSource = media + QStringLiteral("/DCIM/201BENCH/BIG.MOV");
    writeBytes(setup->bigSource, kBigSize, random);
    setup->big = std::make_shared<corvane::MediaItem>(QStringLiteral("/DCIM/201BENCH/BIG.MOV"),
                                                      QStringLiteral("BIG.MOV"), kBigSize, corvane::MediaType::video);
    return true;
}

// One engine job over the items into a fresh folder; wall seconds, or a
// negative number when the job did not copy everything.
double engineRun(const QList<corvane::MediaItemPtr>& items, const QString& destination) {
    corvane::BinaryLocator locator(setup->bin);
    corvane::ProcessRunner runner(&locator);
    corvane::TransferService service(nullptr);
    service.setBackend(std::make_shared<corvane::AfcClientBackend>(&runner, setup->udid));
    corvane::TransferOptions options;
    options.destination = destination;
    options.keepStructure = false;

    const auto start = std::chrono::steady_clock::now();
    corvane::TransferJob* job = service.enqueue(items, options);
    while (job->status() == corvane::TransferStatus::running || job->status() == corvane::TransferStatus::queued)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (job->status() != corvane::TransferStatus::completed || job->errorCount() != 0)
        return -1;
    return seconds;
}

double processRun(const QString& program, const QStringList& args) {
    QProcess p;
    const auto start = std::chrono::steady_clock::now();
    p.start(program, args);
    p.waitForFinished(-1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? seconds : -1;
}

void BM_SmallFiles(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError("cannot make the simulated phone");
        return;
    }
    double engine = 0, shell = 0;
    for (auto _ : state) {
        QTemporaryDir a, b;
        const double s = processRun(QStringLiteral("bash"), {setup->script, b.path()});
        const double e = engineRun(setup->small, a.path());
        if (s < 0 || e < 0) {
            state.SkipWithError("a copy failed");
            return;
        }
        shell += s;
        engine += e;
    }
    engineSmall = engine / double(state.iterations());
    shellSmall = shell / double(state.iterations());
    state.counters["engine_s"] = engineSmall;
    state.counters["shell_loop_s"] = shellSmall;
    state.counters["ratio"] = engineSmall / shellSmall;
}

void BM_BigFile(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError("cannot make the simulated phone");
        return;
    }
    double engine = 0, cp = 0;
    for (auto _ : state) {
        QTemporaryDir a, b;
        const double c = processRun(QStringLiteral("cp"), {setup->bigSource, b.filePath(QStringLiteral("BIG.MOV"))});
        QFile::remove(b.filePath(QStringLiteral("BIG.MOV")));
        const double e = engineRun({setup->big}, a.path());
        QFile::remove(a.filePath(QStringLiteral("BIG.MOV")));
        if (c < 0 || e < 0) {
            state.SkipWithError("a copy failed");
            return;
        }
        cp += c;
        engine += e;
    }
    engineBig = engine / double(state.iterations());
    cpBig = cp / double(state.iterations());
    state.counters["engine_MBps"] = double(kBigSize) / engineBig / 1e6;
    state.counters["cp_MBps"] = double(kBigSize) / cpBig / 1e6;
    state.counters["throughput_ratio"] = cpBig / engineBig;
}

BENCHMARK(BM_SmallFiles)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_BigFile)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (engineSmall > 0 && shellSmall > 0)
        std::printf("2,000 small files: engine / shell loop of afcclient get = %.3f (target <= 1.15)\n",
                    engineSmall / shellSmall);
    if (engineBig > 0 && cpBig > 0)
        std::printf("1 GB file: engine throughput / cp throughput = %.3f (target >= 0.9)\n", cpBig / engineBig);
    delete setup;
    return 0;
}
