// Start-up to the first frame: the whole application against a bare Qt Quick
// window, each in a fresh process, side by side. Run under Xvfb on the normal
// X11 platform (the app then draws with OpenGL on Mesa's llvmpipe, like the
// bare window; the children report their graphics API and a round fails when
// the two differ):
//   xvfb-run -a -s "-screen 0 1440x900x24" build/bin/startup_bench
// Every round starts the three children one after another in a rotating
// order, so all of them see the same machine load:
//   bare     startup_bare_window: an empty Window, a program linking Qt Quick only
//   content  the same with one line of text, one rounded box and one image
//   shell    this program started the way the host program starts (the
//            application delegate, the main window with the delete channel
//            and the camera session, then the App's start-up sequence), with
//            an empty preferences folder, so it comes up in Persian
// Three figures per child: wall time from the parent's start of the process
// to the first swapped frame (process loading included), wall time from the
// child's main(), and the CPU time the process used until then (all its
// threads; much less sensitive to other load on the machine than wall time).
// The summary prints medians and, per figure, the median and range of the
// per-round ratios shell / bare (the target is at most 2 from process start).
//
// "startup_bench --child shell --phases" and "startup_bare_window bare --phases"
// print when the QML was loaded and when the first frame's synchronisation,
// rendering and swap ended.
#include "app_entry.h"
#include "channel/binary_messenger.h"
#include "core/platform/scratch_dir.h"
#include "host/app_delegate.h"
#include "host/main_window.h"
#include "startup_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Child: the host program's start, plus the first-frame report.
int runShellChild(int argc, char** argv, bool phases) {
    QElapsedTimer sinceMain;
    sinceMain.start();
    QGuiApplication app(argc, argv);
    corvane::host::AppDelegate::install(app);
    corvane::host::MainWindow mainWindow;
    const bool opened = mainWindow.open([&](QQmlApplicationEngine& engine, channel::BinaryMessenger& messenger) {
        if (!corvane::startApp(engine, messenger) || engine.rootObjects().isEmpty())
            return false;
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        if (!window)
            return false;
        startup_probe::reportFirstFrame(window, sinceMain, phases);
        return true;
    });
    return opened ? app.exec() : 2;
}

enum Mode { Bare, Content, Shell, ModeCount };
constexpr std::array<const char*, ModeCount> kModeNames = {"bare", "content", "shell"};
enum Figure { FromExec, FromMain, Cpu, FigureCount };
constexpr std::array<const char*, FigureCount> kFigureNames = {"wall from process start", "wall from main()",
                                                               "CPU time, all threads"};

struct Sample {
    std::array<double, FigureCount> ms{};
    int api = -1;
};

// samples[mode] holds one sample per round.
std::array<std::vector<Sample>, ModeCount> g_samples;

// Starts one child and reads its report; false when it did not get to a frame.
bool runChild(Mode mode, Sample& sample) {
    corvane::ScratchDir config;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    child.setProcessEnvironment(env);
    const QString binDir = QCoreApplication::applicationDirPath();
    QString program = QCoreApplication::applicationFilePath();
    QStringList args = {QStringLiteral("--child"), QStringLiteral("shell")};
    if (mode != Shell) {
        program = binDir + QStringLiteral("/startup_bare_window");
        args = {QString::fromLatin1(kModeNames[mode]),
                QStringLiteral(CORVANE_SOURCE_DIR "/assets/images/logo_tight.png")};
    }
    const long long started = startup_probe::monotonicNs();
    child.start(program, args);
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished(1000);
        return false;
    }
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QStringList fields = out.mid(out.indexOf(QStringLiteral("first-frame-ns "))).section(QLatin1Char('\n'), 0, 0)
                                   .split(QLatin1Char(' '));
    if (fields.size() < 8 || fields[0] != QStringLiteral("first-frame-ns"))
        return false;
    sample.ms[FromExec] = double(fields[1].toLongLong() - started) / 1e6;
    sample.ms[FromMain] = fields[3].toDouble();
    sample.ms[Cpu] = fields[5].toDouble();
    sample.api = fields[7].toInt();
    return true;
}

// One round: the three children in an order that rotates from round to round.
void BM_StartupRound(benchmark::State& state) {
    int round = 0;
    for (auto _ : state) {
        std::array<Sample, ModeCount> samples;
        for (int i = 0; i < ModeCount; ++i) {
            const Mode mode = Mode((round + i) % ModeCount);
            if (!runChild(mode, samples[mode])) {
                state.SkipWithError((std::string(kModeNames[mode]) + " did not reach its first frame").c_str());
                return;
            }
        }
        if (samples[Shell].api != samples[Bare].api) {
            state.SkipWithError("the shell and the bare window draw with different graphics APIs");
            return;
        }
        if (round > 0) {  // round 0 warms the caches
            for (int m = 0; m < ModeCount; ++m)
                g_samples[m].push_back(samples[m]);
        }
        state.SetIterationTime(samples[Shell].ms[FromExec] / 1000.0);
        ++round;
    }
}
BENCHMARK(BM_StartupRound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(16);

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

void printSummary() {
    const size_t rounds = g_samples[Shell].size();
    if (rounds == 0)
        return;
    std::printf("\nfirst frame over %zu rounds (graphics API %d), medians in ms:\n", rounds, g_samples[Shell][0].api);
    std::printf("  %-24s %9s %9s %9s   %-28s %s\n", "", "bare", "content", "shell", "shell/bare median [range]",
                "shell/content");
    for (int f = 0; f < FigureCount; ++f) {
        std::array<std::vector<double>, ModeCount> values;
        std::vector<double> ratios;
        std::vector<double> contentRatios;
        for (size_t r = 0; r < rounds; ++r) {
            for (int m = 0; m < ModeCount; ++m)
                values[m].push_back(g_samples[m][r].ms[f]);
            ratios.push_back(g_samples[Shell][r].ms[f] / g_samples[Bare][r].ms[f]);
            contentRatios.push_back(g_samples[Shell][r].ms[f] / g_samples[Content][r].ms[f]);
        }
        const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("  %-24s %9.1f %9.1f %9.1f   %5.2f [%4.2f-%4.2f]%12s %5.2f\n", kFigureNames[f],
                    median(values[Bare]), median(values[Content]), median(values[Shell]), median(ratios), *lo, *hi,
                    "", median(contentRatios));
    }
    std::printf("target: shell/bare <= 2 (wall from process start)\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return runShellChild(argc, argv, argc >= 4 && std::strcmp(argv[3], "--phases") == 0);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QString loadBefore = loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    std::printf("load average before %s, after %s\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    return 0;
}
