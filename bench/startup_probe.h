// What a start-up child of the start-up benchmark prints when its window has
// shown its first frame, and then it quits. Used by the shell child
// (startup_bench) and by the baseline program (startup_bare_window), so both
// sides are measured at the same point in the same way.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdio>
#include <ctime>

#include <sys/resource.h>

namespace startup_probe {

// CLOCK_MONOTONIC in nanoseconds: the same clock in every process, so the
// parent can subtract the moment it started the child.
inline long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// CPU time of the whole process so far (every thread, user and system).
inline double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// At the first swapped frame (measured on the thread that swapped it), prints
//   first-frame-ns <monotonic> main-ms <since main()> cpu-ms <process CPU> api <graphics API>
// and asks the application to quit. With phases, it first prints when the
// window was loaded (now) and when the first frame's synchronisation and
// rendering ended, each as "<phase>-ms <since main()>".
inline void reportFirstFrame(QQuickWindow* window, const QElapsedTimer& sinceMain, bool phases = false) {
    if (phases) {
        const auto stamp = [&sinceMain](const char* what) {
            std::printf("%s-ms %.3f\n", what, double(sinceMain.nsecsElapsed()) / 1e6);
            std::fflush(stdout);
        };
        stamp("loaded");
        const auto once = Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection);
        QObject::connect(window, &QQuickWindow::afterSynchronizing, window, [stamp] { stamp("synced"); }, once);
        QObject::connect(window, &QQuickWindow::afterRendering, window, [stamp] { stamp("rendered"); }, once);
    }
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window, &sinceMain] {
            const long long at = monotonicNs();
            const double mainMs = double(sinceMain.nsecsElapsed()) / 1e6;
            const double cpuMs = processCpuMs();
            const int api = window->rendererInterface() ? int(window->rendererInterface()->graphicsApi()) : -1;
            std::printf("first-frame-ns %lld main-ms %.3f cpu-ms %.3f api %d\n", at, mainMs, cpuMs, api);
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        },
        Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
}

}  // namespace startup_probe
