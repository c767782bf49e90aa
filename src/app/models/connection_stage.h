#pragma once

#include <QString>

namespace corvane {

// The device session's stage, from the tool check to the open library.
enum class ConnectionStage {
    checkingTools,
    toolsMissing,
    searching,
    noDevice,
    deviceFound,
    trustRequired,
    locked,
    pairing,
    paired,
    loadingLibrary,
    ready,
    error,
};

// The stage's name as written in code ("trustRequired"); QML compares these.
QString connectionStageName(ConnectionStage stage);

}  // namespace corvane
