/*
 * Sets up a scratch root for simulated phones and runs programs against it. The SimRoot
 * constructor has phone-sim fill a tool folder; make, set and get then call phone-sim with the
 * root as an argument, while run starts a tool from that folder and passes the root in
 * PHONE_SIM_DIR. Each of these goes through runProgram, which handles one process from start to
 * exit. The shared root is what lets one run see the state another has left.
 */
#include "sim_runner.h"
#include "test_paths.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace simtest {

QString SimRoot::simulator() {
    return QStringLiteral(CORVANE_BIN_DIR "/phone-sim");
}

SimRoot::SimRoot() {
    m_root = m_dir.path() + QStringLiteral("/phones");
    m_bin = m_dir.path() + QStringLiteral("/bin");
    QDir().mkpath(m_root);
    const ToolRun r =
        runProgram(simulator(), {QStringLiteral("tools"), m_bin}, QProcessEnvironment::systemEnvironment(), 20000);
    if (r.exitCode != 0 || r.crashed || r.timedOut)
        ADD_FAILURE() << "phone-sim tools failed (exit " << r.exitCode << "): " << r.err.toStdString();
}

QString SimRoot::make(const QStringList& args) {
    const ToolRun r = runProgram(simulator(), QStringList{QStringLiteral("make"), m_root} + args,
                                 QProcessEnvironment::systemEnvironment(), 120000);
    const QString udid = QString::fromUtf8(r.out).trimmed();
    // A phone that was not made fails the test here, with the simulator's
    // own words, rather than later as a session that finds no phone.
    if (r.exitCode != 0 || r.crashed || r.timedOut || udid.isEmpty()) {
        ADD_FAILURE() << "phone-sim make " << args.join(QLatin1Char(' ')).toStdString() << " failed (exit "
                      << r.exitCode << (r.timedOut ? ", timed out" : "") << "): " << r.err.toStdString();
        return {};
    }
    return udid;
}

// False covers both a refusal by the simulator and a program that never started, since exitCode
// then stays -1.
bool SimRoot::set(const QString& udid, const QString& key, const QString& value) {
    return runProgram(simulator(), {QStringLiteral("set"), m_root, udid, key, value},
                      QProcessEnvironment::systemEnvironment(), 20000)
               .exitCode == 0;
}

QString SimRoot::get(const QString& udid, const QString& key) {
    return QString::fromUtf8(runProgram(simulator(), {QStringLiteral("get"), m_root, udid, key},
                                        QProcessEnvironment::systemEnvironment(), 20000)
                                 .out)
        .trimmed();
}

ToolRun SimRoot::run(const QString& tool, const QStringList& args, int timeoutMs, const QByteArray& stdinData,
                     const QString& workDir) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PHONE_SIM_DIR"), m_root);
    // A fixed zone keeps local times in a tool's output independent of the machine that runs the
    // tests.
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    return runProgram(m_bin + QLatin1Char('/') + tool, args, env, timeoutMs, stdinData, workDir);
}

ToolRun runProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                   int timeoutMs, const QByteArray& stdinData, const QString& workDir) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    ToolRun r;
    // A program that does not start returns the defaults: exit code -1, with neither crashed nor
    // timedOut set.
    if (!p.waitForStarted(10000))
        return r;
    if (!stdinData.isEmpty())
        p.write(stdinData);
    // Signals end of input once pending data is written, so a tool that reads standard input to
    // its end does not wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        r.timedOut = true;
        // On Unix a killed process counts as ended by a signal, so a run that timed out has
        // crashed set as well. Output written before the kill is still collected below.
        p.kill();
        p.waitForFinished(5000);
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    return r;
}

}  // namespace simtest
