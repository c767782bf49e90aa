#pragma once

#include <QString>

namespace corvane {

// The state of the platform's phone driver service (usbmuxd on Linux).
enum class AppleDriver { notApplicable, running, stopped, missing };

inline QString appleDriverName(AppleDriver state) {
    switch (state) {
    case AppleDriver::running: return QStringLiteral("running");
    case AppleDriver::stopped: return QStringLiteral("stopped");
    case AppleDriver::missing: return QStringLiteral("missing");
    case AppleDriver::notApplicable: break;
    }
    return QStringLiteral("notApplicable");
}

}  // namespace corvane
