#pragma once

#include <QtGlobal>

#if defined(CORVANE_APP_LIBRARY)
#define CORVANE_APP_EXPORT Q_DECL_EXPORT
#else
#define CORVANE_APP_EXPORT Q_DECL_IMPORT
#endif

class QQmlApplicationEngine;
namespace channel {
class BinaryMessenger;
}

namespace corvane {

// The App's one entry: performs the start-up sequence on the engine the host
// created (localization, window, preferences, state objects, QML root). The
// messenger is the only road back to the host. Returns false when the root
// could not be loaded.
CORVANE_APP_EXPORT bool startApp(QQmlApplicationEngine& engine, channel::BinaryMessenger& messenger);

}  // namespace corvane
