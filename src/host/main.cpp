// The native host program: reads the command line, sets up the application,
// opens the main window (delete channel and camera session first, then the
// App) and runs the event loop until the window closes.
#include "app_entry.h"
#include "host/app_delegate.h"
#include "host/command_line.h"
#include "host/main_window.h"
#include "host/qml_check.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <optional>

int main(int argc, char* argv[]) {
    using corvane::host::CommandLine;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = CommandLine::parse(arguments);
    if (line.action == CommandLine::Action::exit) {
        std::fputs(line.out.toLocal8Bit().constData(), stdout);
        std::fputs(line.err.toLocal8Bit().constData(), stderr);
        return line.exitCode;
    }
    QGuiApplication app(argc, argv);
    corvane::host::AppDelegate::install(app);
    std::optional<corvane::host::QmlCheck> check;
    if (line.action == CommandLine::Action::checkQml)
        check.emplace();
    corvane::host::MainWindow window;
    if (!window.open(corvane::startApp))
        return 1;
    if (check) {
        // Run inside the event loop so the program ends the usual way
        // (aboutToQuit ends the tools and unmounts).
        QTimer::singleShot(0, &app, [&check, &window] { QCoreApplication::exit(check->run(window.engine())); });
    }
    return app.exec();
}
