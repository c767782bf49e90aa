#include "core/platform/scratch_dir.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

// Shared main of every test program: a GUI application on the offscreen
// platform unless the environment names another (screenshots use xcb).
//
// Settings, data and the downloads folder live in a folder of this run's
// own, as on a machine that has never run the program: nothing a test
// writes reaches the user's home, and nothing an earlier run left there
// changes what a test sees. The caches stay where they are (the simulated
// phones' media templates are slow to make). The child processes a test
// starts inherit the same folders.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    corvane::ScratchDir home(QDir::tempPath() + QStringLiteral("/corvane-test-XXXXXX"));
    if (home.isValid()) {
        const QString config = home.filePath(QStringLiteral("config"));
        QDir().mkpath(config);
        QDir().mkpath(home.filePath(QStringLiteral("data")));
        QDir().mkpath(home.filePath(QStringLiteral("Downloads")));
        QFile userDirs(config + QStringLiteral("/user-dirs.dirs"));
        if (userDirs.open(QIODevice::WriteOnly))
            userDirs.write("XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(home.filePath(QStringLiteral("Downloads"))) + "\"\n");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
