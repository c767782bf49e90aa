// Runs the simulated phone's programs for the tests: a scratch root with
// a tool folder, and one run of a tool with its output and exit status.
#pragma once

#include "core/platform/scratch_dir.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace simtest {

struct ToolRun {
    QByteArray out;
    QByteArray err;
    int exitCode = -1;
    bool crashed = false;  // ended by a signal
    bool timedOut = false;
};

class SimRoot {
public:
    SimRoot();

    QString root() const { return m_root; }
    QString bin() const { return m_bin; }
    QString phoneDir(const QString& udid) const { return m_root + QLatin1Char('/') + udid; }
    QString media(const QString& udid) const { return phoneDir(udid) + QStringLiteral("/media"); }

    // phone-sim make ROOT <args>; returns the printed UDID (empty on failure).
    QString make(const QStringList& args);
    bool set(const QString& udid, const QString& key, const QString& value);
    QString get(const QString& udid, const QString& key);

    // Runs a tool from the tool folder with PHONE_SIM_DIR set.
    ToolRun run(const QString& tool, const QStringList& args, int timeoutMs = 20000,
                const QByteArray& stdinData = {}, const QString& workDir = {}) const;

    static QString simulator();

private:
    corvane::ScratchDir m_dir;
    QString m_root;
    QString m_bin;
};

ToolRun runProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                   int timeoutMs, const QByteArray& stdinData = {}, const QString& workDir = {});

}  // namespace simtest
