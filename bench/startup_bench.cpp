// Start-up to the first frame: the whole application (startApp, the shell
// on screen) against a bare Qt Quick window, each in a fresh process, side
// by side. Run under Xvfb on the normal X11 platform:
//   xvfb-run -a -s "-screen 0 1440x900x24" build/bin/startup_bench
// The ratio shell / bare is printed at the end (the target is at most 2).
// A third run, a window that draws one line of text, one rounded box and one
// image, shows what first drawing costs on its own: under Mesa's software
// OpenGL most of the shell's time is compiling the shaders of those three
// kinds of content, which an empty window never needs.
#include "app_entry.h"
#include "channel/binary_messenger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace {

// Child mode: start, wait for the first frame, print the milliseconds since
// the process's main() began, and quit.
int runChild(int argc, char** argv, const char* mode) {
    const bool shell = std::strcmp(mode, "shell") == 0;
    QElapsedTimer clock;
    clock.start();
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    channel::BinaryMessenger messenger;
    QQmlApplicationEngine engine;
    if (shell) {
        if (!corvane::startApp(engine, messenger))
            return 2;
    } else if (std::strcmp(mode, "content") == 0) {
        engine.loadData(
            "import QtQuick\nWindow { visible: true; width: 1280; height: 820; color: \"#F4F6FB\"\n"
            "  Text { x: 20; y: 20; text: \"Corvane\" }\n"
            "  Rectangle { x: 20; y: 60; width: 200; height: 80; radius: 12; color: \"white\"; border.color: \"#E2E6F0\" }\n"
            "  Image { x: 20; y: 160; width: 40; height: 40; source: \"qrc:/assets/images/logo_tight.png\" } }");
    } else {
        engine.loadData("import QtQuick\nWindow { visible: true; width: 1280; height: 820; color: \"#F4F6FB\" }");
    }
    if (engine.rootObjects().isEmpty())
        return 2;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window)
        return 2;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [&clock] {
            std::printf("first-frame-ms %.3f\n", double(clock.nsecsElapsed()) / 1e6);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
    return app.exec();
}

std::map<std::string, std::vector<double>> g_samples;

// Runs this program in child mode and returns its first-frame time in ms.
double childFirstFrame(const char* mode) {
    static QTemporaryDir config;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::fromLatin1(mode)});
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished(1000);
        return -1;
    }
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const qsizetype at = out.indexOf(QStringLiteral("first-frame-ms "));
    if (at < 0)
        return -1;
    return out.mid(at + 15).trimmed().section(QLatin1Char('\n'), 0, 0).toDouble();
}

void firstFrame(benchmark::State& state, const char* mode) {
    for (auto _ : state) {
        const double ms = childFirstFrame(mode);
        if (ms < 0) {
            state.SkipWithError("child did not reach its first frame");
            return;
        }
        g_samples[mode].push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
}

// Interleaved pairs, so both sides see the same machine load.
void BM_FirstFrameBareWindow(benchmark::State& state) { firstFrame(state, "bare"); }
void BM_FirstFrameShell(benchmark::State& state) { firstFrame(state, "shell"); }
void BM_FirstFrameMinimalContent(benchmark::State& state) { firstFrame(state, "content"); }
BENCHMARK(BM_FirstFrameBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_FirstFrameShell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_FirstFrameMinimalContent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_FirstFrameBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_FirstFrameShell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_FirstFrameMinimalContent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, argv[2]);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double bare = median(g_samples["bare"]);
    const double shell = median(g_samples["shell"]);
    const double content = median(g_samples["content"]);
    if (bare > 0 && content > 0)
        std::printf("median first frame: bare %.1f ms, minimal content %.1f ms, shell %.1f ms; "
                    "shell/bare %.2f (target <= 2), shell/minimal content %.2f\n",
                    bare, content, shell, shell / bare, shell / content);
    return 0;
}
