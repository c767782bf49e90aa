/*
 * Builds a phone for one test: a scratch folder receives the simulated tools and the phone's
 * files, PHONE_SIM_DIR is pointed at it, and a process runner is set up on the tool folder. Knobs
 * are written and read by running phone-sim to its end, so the phone's state is on disk and shared
 * with the tools under test. The runner borrows the locator and is itself lent out as a raw
 * pointer, so a SimPhone must outlive the services that use it.
 */
#pragma once

#include "test_paths.h"
#include "core/platform/scratch_dir.h"
#include "services/binary_locator.h"
#include "services/process_runner.h"
#include "support/scoped_env.h"

#include <QProcess>

#include <memory>
#include <stdexcept>

namespace corvane::test {

// One simulated phone in a scratch root, its tool folder, and a tool runner
// that finds the simulated tools there (PHONE_SIM_DIR set for the test).
class SimPhone {
public:
    explicit SimPhone(const QStringList& makeArgs) {
        root_ = dir_.filePath(QStringLiteral("root"));
        bin_ = dir_.filePath(QStringLiteral("bin"));
        sim(QStringList{QStringLiteral("tools"), bin_});
        udid_ = sim(QStringList{QStringLiteral("make"), root_} + makeArgs).trimmed();
        // The variable belongs to the whole process: with two phones alive, tools started from
        // here on use the one made last. set() and get() name their root and are not affected.
        env_.set("PHONE_SIM_DIR", root_.toUtf8());
        BinaryLocator::Layout layout;
        // These folders point to a path that is not created here, which leaves `bin_` as the place
        // where tools are found.
        layout.executableDir = layout.installPrefix = layout.assetsDir =
            layout.supportDir = dir_.filePath(QStringLiteral("none"));
        locator_ = std::make_unique<BinaryLocator>(bin_, layout);
        runner_ = std::make_unique<ProcessRunner>(locator_.get());
    }

    QString sim(const QStringList& args) const {
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(CORVANE_BIN_DIR "/phone-sim"), args);
        // A program that does not start and one that runs into the time limit both make
        // waitForFinished return false. Either way the test gets an exception with the tool's
        // error output.
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            throw std::runtime_error("phone-sim " + args.join(' ').toStdString() + ": " +
                                     process.readAllStandardError().toStdString());
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    void set(const QString& key, const QString& value) const {
        sim({QStringLiteral("set"), root_, udid_, key, value});
    }
    QString get(const QString& key) const {
        return sim({QStringLiteral("get"), root_, udid_, key}).trimmed();
    }

    const QString& udid() const { return udid_; }
    QString media() const { return root_ + QLatin1Char('/') + udid_ + QStringLiteral("/media"); }
    QString scratch(const QString& name) const { return dir_.filePath(name); }
    ProcessRunner* runner() const { return runner_.get(); }

private:
    // Declared first and therefore destroyed last, after the runner, the locator and the
    // environment setting that refer to paths in it.
    corvane::ScratchDir dir_;
    QString root_;
    QString bin_;
    QString udid_;
    ScopedEnv env_;
    std::unique_ptr<BinaryLocator> locator_;
    std::unique_ptr<ProcessRunner> runner_;
};

}  // namespace corvane::test
