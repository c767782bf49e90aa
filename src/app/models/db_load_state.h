#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

// Phases of a Photos database load.
enum class DbPhase {
    idle,
    checking,
    readingDevice,
    needPassword,
    disablingEncryption,
    backingUp,
    parsing,
    restoringEncryption,
    done,
    failed,
    cancelled,
};

QString dbPhaseName(DbPhase phase);

// Progress of a Photos database load; immutable, replaced as a whole.
struct DbLoadState {
    DbPhase phase = DbPhase::idle;
    std::optional<double> percent;  // 0..1; none while it cannot be told
    QString message;                // latest progress line
    QStringList log;                // oldest first, at most kMaxLog lines
    std::optional<QString> error;   // failure code or text in phase failed

    static constexpr int kMaxLog = 400;

    // A load is busy while it checks, reads, backs up, parses or restores.
    bool busy() const;

    // A copy with the given fields replaced. An absent field keeps the old
    // value; for percent and error, a present but empty value clears it.
    struct Changes {
        std::optional<DbPhase> phase;
        std::optional<std::optional<double>> percent;
        std::optional<QString> message;
        std::optional<QStringList> log;
        std::optional<std::optional<QString>> error;
    };
    DbLoadState copyWith(const Changes& changes) const;

    bool operator==(const DbLoadState&) const = default;
};

}  // namespace corvane
