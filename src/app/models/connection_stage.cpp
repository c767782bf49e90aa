/*
 * Turns a connection stage into the text that QML compares, one case per enumerator and spelled
 * exactly like it. The switch has no default on purpose of coverage: a compiler that warns about
 * unhandled enumerators can then point at a stage added to the enum alone.
 */
#include "models/connection_stage.h"

namespace corvane {

QString connectionStageName(ConnectionStage stage) {
    switch (stage) {
    case ConnectionStage::checkingTools: return QStringLiteral("checkingTools");
    case ConnectionStage::toolsMissing: return QStringLiteral("toolsMissing");
    case ConnectionStage::searching: return QStringLiteral("searching");
    case ConnectionStage::noDevice: return QStringLiteral("noDevice");
    case ConnectionStage::deviceFound: return QStringLiteral("deviceFound");
    case ConnectionStage::trustRequired: return QStringLiteral("trustRequired");
    case ConnectionStage::locked: return QStringLiteral("locked");
    case ConnectionStage::pairing: return QStringLiteral("pairing");
    case ConnectionStage::paired: return QStringLiteral("paired");
    case ConnectionStage::loadingLibrary: return QStringLiteral("loadingLibrary");
    case ConnectionStage::ready: return QStringLiteral("ready");
    case ConnectionStage::error: return QStringLiteral("error");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the result is then
    // a null string.
    return QString();
}

}  // namespace corvane
