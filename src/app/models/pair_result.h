#pragma once

#include <QString>

namespace corvane {

// The outcome of a pairing check or request.
enum class PairState { paired, notPaired, trustRequired, locked, denied, error };

inline QString pairStateName(PairState state) {
    switch (state) {
    case PairState::paired: return QStringLiteral("paired");
    case PairState::notPaired: return QStringLiteral("notPaired");
    case PairState::trustRequired: return QStringLiteral("trustRequired");
    case PairState::locked: return QStringLiteral("locked");
    case PairState::denied: return QStringLiteral("denied");
    case PairState::error: break;
    }
    return QStringLiteral("error");
}

// The classified outcome with the tool's combined output, as it printed it.
struct PairResult {
    PairState state = PairState::error;
    QString message;

    friend bool operator==(const PairResult&, const PairResult&) = default;
};

}  // namespace corvane
