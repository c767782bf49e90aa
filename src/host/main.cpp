// The native host program: sets up the application, opens the main window
// (delete channel and camera session first, then the App) and runs the event
// loop until the window closes.
#include "app_entry.h"
#include "host/app_delegate.h"
#include "host/main_window.h"

#include <QGuiApplication>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    corvane::host::AppDelegate::install(app);
    corvane::host::MainWindow window;
    if (!window.open(corvane::startApp))
        return 1;
    return app.exec();
}
