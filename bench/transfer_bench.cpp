// The transfer engine copying from the simulated phone, side by side with
// the plain tools on the same files:
//  - 2,000 small files against the same `afcclient get` commands run one
//    after another, both by a shell script and by a loop in this process
//    that spawns them directly (no shell); target: engine wall time at most
//    1.15 x the loop's;
//  - one 1 GB file against `cp` of the same bytes (target: engine throughput
//    at least 0.9 x cp's; the simulator copies locally, as cp does, so this
//    measures the engine's own overhead), and against the same `afcclient
//    get` run alone.
// The same two over Debian's own path, the phone mounted with (the
// simulated) ifuse: the engine against a loop of `cp` from the mount, one
// process per file (target: at most 1.15 x), and against one `cp` of the
// 1 GB file from the mount (target: at least 0.9 x its throughput).
// Each iteration runs both in turn so that load on the machine hits both
// alike; the ratios are printed at the end.
#include "core/platform/scratch_dir.h"
#include "services/afc_client_backend.h"
#include "services/binary_locator.h"
#include "services/ifuse_backend.h"
#include "services/process_runner.h"
#include "services/transfer_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

#include <qcorotask.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr int kSmallFiles = 2000;
constexpr qint64 kSmallSize = 24 * 1024;
constexpr qint64 kBigSize = qint64(1) << 30;

struct Setup {
    corvane::ScratchDir dir;
    QString root = dir.filePath(QStringLiteral("phones"));
    QString bin = dir.filePath(QStringLiteral("bin"));
    QString udid;
    QList<corvane::MediaItemPtr> small;
    corvane::MediaItemPtr big;
    QString bigSource;
    QString script;  // the shell loop
    QStringList phonePaths;  // of the small files, in order
};

Setup* setup = nullptr;
double engineSmall = 0, shellSmall = 0, directSmall = 0, engineBig = 0, cpBig = 0, toolBig = 0;
double ifuseSmall = 0, cpLoopSmall = 0, ifuseBig = 0, cpMountBig = 0;

// The phone mounted with ifuse for the ifuse rows, unmounted at the end.
struct IfuseMount {
    corvane::BinaryLocator locator;
    corvane::ProcessRunner runner{&locator};
    std::shared_ptr<corvane::IfuseBackend> backend;
    bool open = false;
};
IfuseMount* ifuse = nullptr;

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
        setup->phonePaths << phonePath;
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
// With no backend given, the engine copies with afcclient.
double engineRun(const QList<corvane::MediaItemPtr>& items, const QString& destination,
                 std::shared_ptr<corvane::AfcBackend> backend = nullptr) {
    corvane::BinaryLocator locator(setup->bin);
    corvane::ProcessRunner runner(&locator);
    corvane::TransferService service(nullptr);
    service.setBackend(backend ? backend : std::make_shared<corvane::AfcClientBackend>(&runner, setup->udid));
    corvane::TransferOptions options;
    options.destination = destination;
    options.keepStructure = false;

    const auto start = std::chrono::steady_clock::now();
    corvane::TransferJob* job = service.enqueue(items, options);
    // Sleep in the event loop until the job ends (a processEvents() loop
    // with a time limit would spin and take a core from the copies).
    QEventLoop loop;
    auto ended = [job]() {
        return job->status() != corvane::TransferStatus::running && job->status() != corvane::TransferStatus::queued;
    };
    QObject::connect(job, &corvane::TransferJob::changed, &loop, [&]() {
        if (ended())
            loop.quit();
    });
    if (!ended())
        loop.exec();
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

// Opens the ifuse mount once; none when it cannot be made here.
std::shared_ptr<corvane::IfuseBackend> ifuseBackend() {
    if (!ifuse) {
        ifuse = new IfuseMount{corvane::BinaryLocator(setup->bin)};
        ifuse->backend = std::make_shared<corvane::IfuseBackend>(&ifuse->runner, setup->udid);
        try {
            QCoro::waitFor(ifuse->backend->open());
            ifuse->open = true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ifuse: %s\n", e.what());
        }
    }
    return ifuse->open ? ifuse->backend : nullptr;
}

// Runs the commands one after another, spawned straight from this process;
// wall seconds, or a negative number when a command failed.
double spawnAll(std::vector<std::vector<std::string>> commands) {
    const auto start = std::chrono::steady_clock::now();
    for (std::vector<std::string>& command : commands) {
        std::vector<char*> argv;
        for (std::string& arg : command)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `afcclient get` of every small file into the folder.
double directRun(const QString& destination) {
    const std::string tool = QFile::encodeName(setup->bin + QStringLiteral("/afcclient")).toStdString();
    const std::string udid = setup->udid.toStdString();
    std::vector<std::vector<std::string>> commands;
    for (const QString& phonePath : std::as_const(setup->phonePaths)) {
        const QString local = destination + QLatin1Char('/') + phonePath.section(QLatin1Char('/'), -1);
        commands.push_back({tool, "-u", udid, "--", "get", phonePath.toStdString(),
                            QFile::encodeName(local).toStdString()});
    }
    return spawnAll(std::move(commands));
}

// `cp` of every small file from the mount into the folder.
double cpLoopRun(const QString& mountPoint, const QString& destination) {
    std::vector<std::vector<std::string>> commands;
    for (const QString& phonePath : std::as_const(setup->phonePaths)) {
        const QString local = destination + QLatin1Char('/') + phonePath.section(QLatin1Char('/'), -1);
        commands.push_back({"/bin/cp", QFile::encodeName(mountPoint + phonePath).toStdString(),
                            QFile::encodeName(local).toStdString()});
    }
    return spawnAll(std::move(commands));
}

void BM_SmallFiles(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError("cannot make the simulated phone");
        return;
    }
    double engine = 0, shell = 0, direct = 0;
    for (auto _ : state) {
        corvane::ScratchDir a, b, c;
        const double s = processRun(QStringLiteral("bash"), {setup->script, b.path()});
        const double d = directRun(c.path());
        const double e = engineRun(setup->small, a.path());
        if (s < 0 || d < 0 || e < 0) {
            state.SkipWithError("a copy failed");
            return;
        }
        shell += s;
        direct += d;
        engine += e;
    }
    engineSmall = engine / double(state.iterations());
    shellSmall = shell / double(state.iterations());
    directSmall = direct / double(state.iterations());
    state.counters["engine_s"] = engineSmall;
    state.counters["shell_loop_s"] = shellSmall;
    state.counters["direct_loop_s"] = directSmall;
    state.counters["ratio_shell"] = engineSmall / shellSmall;
    state.counters["ratio_direct"] = engineSmall / directSmall;
}

void BM_BigFile(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError("cannot make the simulated phone");
        return;
    }
    double engine = 0, cp = 0, tool = 0;
    for (auto _ : state) {
        corvane::ScratchDir a, b, c;
        const double copied = processRun(QStringLiteral("cp"), {setup->bigSource, b.filePath(QStringLiteral("BIG.MOV"))});
        QFile::remove(b.filePath(QStringLiteral("BIG.MOV")));
        const double alone =
            processRun(setup->bin + QStringLiteral("/afcclient"),
                       {QStringLiteral("-u"), setup->udid, QStringLiteral("--"), QStringLiteral("get"),
                        QStringLiteral("/DCIM/201BENCH/BIG.MOV"), c.filePath(QStringLiteral("BIG.MOV"))});
        QFile::remove(c.filePath(QStringLiteral("BIG.MOV")));
        const double e = engineRun({setup->big}, a.path());
        QFile::remove(a.filePath(QStringLiteral("BIG.MOV")));
        if (copied < 0 || alone < 0 || e < 0) {
            state.SkipWithError("a copy failed");
            return;
        }
        cp += copied;
        tool += alone;
        engine += e;
    }
    engineBig = engine / double(state.iterations());
    cpBig = cp / double(state.iterations());
    toolBig = tool / double(state.iterations());
    state.counters["engine_MBps"] = double(kBigSize) / engineBig / 1e6;
    state.counters["cp_MBps"] = double(kBigSize) / cpBig / 1e6;
    state.counters["afcclient_MBps"] = double(kBigSize) / toolBig / 1e6;
    state.counters["throughput_ratio"] = cpBig / engineBig;
}

void BM_IfuseSmallFiles(benchmark::State& state) {
    const auto backend = prepare() ? ifuseBackend() : nullptr;
    if (!backend) {
        state.SkipWithError("cannot mount the simulated phone with ifuse");
        return;
    }
    double engine = 0, loop = 0;
    for (auto _ : state) {
        corvane::ScratchDir a, b;
        const double l = cpLoopRun(backend->mountPoint(), b.path());
        const double e = engineRun(setup->small, a.path(), backend);
        if (l < 0 || e < 0) {
            state.SkipWithError("a copy failed");
            return;
        }
        loop += l;
        engine += e;
    }
    ifuseSmall = engine / double(state.iterations());
    cpLoopSmall = loop / double(state.iterations());
    state.counters["engine_s"] = ifuseSmall;
    state.counters["cp_loop_s"] = cpLoopSmall;
    state.counters["ratio_cp_loop"] = ifuseSmall / cpLoopSmall;
}

void BM_IfuseBigFile(benchmark::State& state) {
    const auto backend = prepare() ? ifuseBackend() : nullptr;
    if (!backend) {
        state.SkipWithError("cannot mount the simulated phone with ifuse");
        return;
    }
    double engine = 0, cp = 0;
    for (auto _ : state) {
        corvane::ScratchDir a, b;
        const double copied =
            processRun(QStringLiteral("cp"), {backend->mountPoint() + QStringLiteral("/DCIM/201BENCH/BIG.MOV"),
                                              b.filePath(QStringLiteral("BIG.MOV"))});
        QFile::remove(b.filePath(QStringLiteral("BIG.MOV")));
        const double e = engineRun({setup->big}, a.path(), backend);
        QFile::remove(a.filePath(QStringLiteral("BIG.MOV")));
        if (copied < 0 || e < 0) {
            state.SkipWithError("a copy failed");
            return;
        }
        cp += copied;
        engine += e;
    }
    ifuseBig = engine / double(state.iterations());
    cpMountBig = cp / double(state.iterations());
    state.counters["engine_MBps"] = double(kBigSize) / ifuseBig / 1e6;
    state.counters["cp_MBps"] = double(kBigSize) / cpMountBig / 1e6;
    state.counters["throughput_ratio"] = cpMountBig / ifuseBig;
}

BENCHMARK(BM_SmallFiles)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_BigFile)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_IfuseSmallFiles)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_IfuseBigFile)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (engineSmall > 0 && shellSmall > 0 && directSmall > 0)
        std::printf("2,000 small files: engine / direct loop of afcclient get = %.3f (target <= 1.15); "
                    "engine / shell loop = %.3f\n",
                    engineSmall / directSmall, engineSmall / shellSmall);
    if (engineBig > 0 && cpBig > 0 && toolBig > 0)
        std::printf("1 GB file: engine throughput / cp throughput = %.3f (target >= 0.9); "
                    "engine / afcclient get alone = %.3f\n",
                    cpBig / engineBig, toolBig / engineBig);
    if (ifuseSmall > 0 && cpLoopSmall > 0)
        std::printf("over ifuse, 2,000 small files: engine / cp loop from the mount = %.3f (target <= 1.15)\n",
                    ifuseSmall / cpLoopSmall);
    if (ifuseBig > 0 && cpMountBig > 0)
        std::printf("over ifuse, 1 GB file: engine throughput / cp from the mount = %.3f (target >= 0.9)\n",
                    cpMountBig / ifuseBig);
    if (ifuse) {
        if (ifuse->open)
            QCoro::waitFor(ifuse->backend->close());
        delete ifuse;
    }
    delete setup;
    return 0;
}
