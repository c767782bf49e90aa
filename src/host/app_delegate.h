#pragma once

class QGuiApplication;

namespace corvane::host {

// The application-level settings of the host program: closing the last
// window ends the program.
class AppDelegate {
public:
    static bool terminatesAfterLastWindowClosed() { return true; }
    static void install(QGuiApplication& app);
};

}  // namespace corvane::host
