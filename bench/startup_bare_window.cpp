// The start-up benchmark's baseline: a bare Qt Quick window, in a program of
// its own that links Qt Quick only, so its process start is that of a plain
// Qt Quick application. Prints the first-frame line of startup_probe.h.
//   startup_bare_window bare [--phases]
//   startup_bare_window content IMAGE [--phases]
// "content" adds one line of text, one rounded bordered box and one image:
// under Mesa's software OpenGL each new kind of drawing compiles shaders on
// its first use, which an empty window never needs.
#include "startup_probe.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

#include <cstring>

int main(int argc, char** argv) {
    QElapsedTimer sinceMain;
    sinceMain.start();
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    QByteArray qml = "import QtQuick\nWindow { visible: true; width: 1280; height: 820; color: \"#F4F6FB\"\n";
    if (argc >= 3 && std::strcmp(argv[1], "content") == 0) {
        qml += "  Text { x: 20; y: 20; text: \"Corvane\" }\n"
               "  Rectangle { x: 20; y: 60; width: 200; height: 80; radius: 12; color: \"white\";"
               " border.color: \"#E2E6F0\" }\n"
               "  Image { x: 20; y: 160; width: 40; height: 40; source: \"" +
               QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])).toEncoded() + "\" }\n";
    }
    qml += "}\n";
    engine.loadData(qml);
    if (engine.rootObjects().isEmpty())
        return 2;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window)
        return 2;
    const bool phases = std::strcmp(argv[argc - 1], "--phases") == 0;
    startup_probe::reportFirstFrame(window, sinceMain, phases);
    return app.exec();
}
