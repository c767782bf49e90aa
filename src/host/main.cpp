// The native host program: creates the application object and the engine,
// then hands the engine to the App and runs the event loop.
#include "app_entry.h"
#include "channel/binary_messenger.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Corvane"));

    channel::BinaryMessenger messenger;
    QQmlApplicationEngine engine;
    if (!corvane::startApp(engine, messenger))
        return 1;
    return app.exec();
}
