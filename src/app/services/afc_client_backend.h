#pragma once

#include "services/afc_backend.h"

#include <QPointer>
#include <QProcess>

#include <chrono>
#include <map>
#include <optional>

namespace corvane {

class ProcessRunner;

// Phone file access through one afcclient run per operation, parsing its
// text output. Every run goes through the runner's afcSlots (at most 3 at a
// time) and puts "--" between afcclient's own options and the command, so
// that command options such as "ls -l" reach the command.
//
// afcclient exits 0 when a command fails and says so in a stdout line that
// begins with "Error:"; such lines are never entries, and a get whose output
// holds one has failed.
class AfcClientBackend final : public AfcBackend {
    Q_OBJECT
public:
    enum class Detailed { unknown, yes, no };

    AfcClientBackend(ProcessRunner* runner, QString udid);

    QCoro::Task<QList<AfcEntry>> list(QString folder) override;
    QCoro::Task<bool> exists(QString path) override;
    QCoro::Task<bool> get(QString remote, QString local, const void* owner = nullptr) override;
    QCoro::Task<bool> remove(QString path) override;
    QCoro::Task<> open() override;
    QCoro::Task<> close() override;
    void abortActive(const void* owner) override;
    QCoro::Task<std::optional<qint64>> size(QString path) override;
    QCoro::Task<bool> reachable() override;

    // How long a copy may go without its local file growing (tests shorten it).
    void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }

    Detailed detailedListing() const { return detailed_; }
    int activeCopies() const { return static_cast<int>(active_.size()); }

    // Parsers of afcclient's output (pure; reachable for tests and fuzzing).
    // _parseLong answers none when the output is not a detailed listing.
    static std::optional<QList<AfcEntry>> _parseLong(const QString& output, const QString& folder);
    static QList<AfcEntry> _parseShort(const QString& output, const QString& folder);
    static bool _skipLine(QStringView line);
    static QString _norm(const QString& path);
    // An entry name that is a single path component (no "/", no NUL, not "." or "..").
    static bool _safeName(QStringView name);
    // A line of the output begins with "error" in any letter case.
    static bool _hasErrorLine(const QString& output);
    // The size in the output of "info" (its JSON or its plain form).
    static std::optional<qint64> _parseInfoSize(const QString& output);

    static constexpr std::chrono::seconds kOpenLimit{30};
    static constexpr std::chrono::seconds kListLimit{120};
    static constexpr std::chrono::seconds kInfoLimit{30};
    static constexpr std::chrono::seconds kGetLimit{1800};
    static constexpr std::chrono::seconds kRemoveLimit{120};

private:
    QStringList command(std::initializer_list<QString> words) const;

    ProcessRunner* runner_;
    QString udid_;
    Detailed detailed_ = Detailed::unknown;
    std::chrono::milliseconds stallLimit_ = kStallLimit;
    // Running copies and the owner tag each was started for.
    std::map<QProcess*, const void*> active_;
};

}  // namespace corvane
