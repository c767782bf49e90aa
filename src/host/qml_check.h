#pragma once

#include <QStringList>

class QQmlApplicationEngine;

namespace corvane::host {

// The program's hidden self-check (`corvane --check-qml`): the program
// starts as usual, then every QML file of the App is loaded once inside the
// window (singletons by reference, the rest created and destroyed again).
// Any warning from the start on (a missing module, type, icon or font file,
// a broken binding) makes it fail. An installed package uses it to prove
// that it finds everything it needs.
class QmlCheck {
public:
    // Starts collecting warnings; they still reach the usual output.
    QmlCheck();
    ~QmlCheck();
    QmlCheck(const QmlCheck&) = delete;
    QmlCheck& operator=(const QmlCheck&) = delete;

    // Loads every component into the engine's window; prints a summary and
    // returns the exit code: 0 when everything loaded without a warning.
    int run(QQmlApplicationEngine& engine);

    const QStringList& warnings() const { return warnings_; }

private:
    QStringList warnings_;
};

}  // namespace corvane::host
