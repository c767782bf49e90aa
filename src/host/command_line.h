#pragma once

#include <QString>
#include <QStringList>

namespace corvane::host {

// What the program's command line asks for. Read before the application
// object exists, so that --help, --version and usage errors need no display.
// Qt's own options (-platform, -display, -reverse, ...) are let through for
// QGuiApplication; anything else that is not ours is a usage error.
struct CommandLine {
    enum class Action {
        run,       // open the window
        checkQml,  // start, load every QML component once, exit (hidden; the package test)
        exit,      // print `out`/`err` and end with `exitCode`
    };

    Action action = Action::run;
    int exitCode = 0;
    QString out;  // for standard output
    QString err;  // for standard error

    // `arguments` as main() received them (program first).
    static CommandLine parse(const QStringList& arguments);
};

}  // namespace corvane::host
