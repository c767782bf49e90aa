/*
 * Names the load phases, tells which of them mean work in progress, and derives a new state from
 * an old one. A state is a plain value: copyWith() leaves its source as it was and returns the
 * changed copy.
 */
#include "models/db_load_state.h"

namespace corvane {

QString dbPhaseName(DbPhase phase) {
    switch (phase) {
    case DbPhase::idle: return QStringLiteral("idle");
    case DbPhase::checking: return QStringLiteral("checking");
    case DbPhase::readingDevice: return QStringLiteral("readingDevice");
    case DbPhase::needPassword: return QStringLiteral("needPassword");
    case DbPhase::disablingEncryption: return QStringLiteral("disablingEncryption");
    case DbPhase::backingUp: return QStringLiteral("backingUp");
    case DbPhase::parsing: return QStringLiteral("parsing");
    case DbPhase::restoringEncryption: return QStringLiteral("restoringEncryption");
    case DbPhase::done: return QStringLiteral("done");
    case DbPhase::failed: return QStringLiteral("failed");
    case DbPhase::cancelled: return QStringLiteral("cancelled");
    }
    return QString();
}

bool DbLoadState::busy() const {
    switch (phase) {
    case DbPhase::checking:
    case DbPhase::readingDevice:
    case DbPhase::disablingEncryption:
    case DbPhase::backingUp:
    case DbPhase::parsing:
    case DbPhase::restoringEncryption:
        return true;
    // Besides idle and the three end phases, needPassword lands here, so a load in that phase does
    // not count as busy.
    default:
        return false;
    }
}

DbLoadState DbLoadState::copyWith(const Changes& changes) const {
    DbLoadState next = *this;
    if (changes.phase)
        next.phase = *changes.phase;
    // The test looks at the outer optional, the assignment copies the inner one. With percent at
    // 0.4, an absent change keeps 0.4, while a present but empty one leaves none.
    if (changes.percent)
        next.percent = *changes.percent;
    if (changes.message)
        next.message = *changes.message;
    if (changes.log)
        next.log = *changes.log;
    if (changes.error)
        next.error = *changes.error;
    return next;
}

}  // namespace corvane
