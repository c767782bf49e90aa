#pragma once

#include "services/afc_backend.h"
#include "services/afc_client_backend.h"
#include "services/ifuse_backend.h"

#include <QString>

#include <memory>

namespace probe {

// The phone's file access for a command: as the app picks it (afcclient,
// else ifuse) when `name` is empty, else the one named ("afcclient" or
// "ifuse"). None when the name is unknown or nothing is found.
inline std::unique_ptr<corvane::AfcBackend> chooseBackend(corvane::ProcessRunner* runner, const QString& udid,
                                                          const QString& name) {
    if (name.isEmpty())
        return corvane::AfcBackend::create(runner, udid);
    if (name == QLatin1String("afcclient"))
        return std::make_unique<corvane::AfcClientBackend>(runner, udid);
    if (name == QLatin1String("ifuse"))
        return std::make_unique<corvane::IfuseBackend>(runner, udid);
    return nullptr;
}

inline bool knownBackend(const QString& name) {
    return name.isEmpty() || name == QLatin1String("afcclient") || name == QLatin1String("ifuse");
}

inline QString backendName(const corvane::AfcBackend* backend) {
    return dynamic_cast<const corvane::IfuseBackend*>(backend) ? QStringLiteral("ifuse") : QStringLiteral("afcclient");
}

}  // namespace probe
