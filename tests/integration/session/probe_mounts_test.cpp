// The phone's ifuse mount lives only while the probe has the library open:
// gone when the probe ends normally or by a signal, and swept at the next
// start after a kill. Removing the probe's scratch folder never reaches the
// phone.
#include "test_paths.h"
#include "core/platform/mount_table.h"
#include "core/platform/scratch_dir.h"
#include "core/platform/unmount.h"
#include "support/phone_mounts.h"
#include "sim_runner.h"
#include "support/spin_until.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/stat.h>

namespace {

using corvane::MountTable;

class ProbeMounts : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse")) || QStandardPaths::findExecutable("bindfs").isEmpty())
            GTEST_SKIP() << "FUSE is not available here (needs /dev/fuse and bindfs for the simulated ifuse)";
        udid = corvane::test::udidForThisTest(QStringLiteral("00008110-000C1515"));
        ASSERT_EQ(sim.make({"--udid", udid, "--photos", "6", "--videos", "3", "--size", "64x48", "--no-db"}), udid);
        // Debian's own tools: no afcclient, so the session mounts with ifuse.
        ASSERT_TRUE(QFile::remove(sim.bin() + QStringLiteral("/afcclient")));
        runtime = scratch.filePath(QStringLiteral("run"));
        empty = scratch.filePath(QStringLiteral("empty"));
        temporary = scratch.filePath(QStringLiteral("tmp"));
        QDir().mkpath(runtime);
        QDir().mkpath(empty);
        QDir().mkpath(temporary);
        // The simulated ifuse mounts with bindfs, found on PATH.
        QFile::link(QStandardPaths::findExecutable(QStringLiteral("bindfs")), empty + QStringLiteral("/bindfs"));
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
    }

    void TearDown() override {
        if (!runtime.isEmpty()) {
            sim.set(udid, QStringLiteral("attached"), QStringLiteral("0"));  // ends its bindfs
            for (const QString& point : MountTable::mountPointsUnder(runtime))
                corvane::unmountNow(point);
        }
    }

    std::unique_ptr<QProcess> start(const QStringList& args) {
        auto probe = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), empty);
        env.insert(QStringLiteral("PHONE_SIM_DIR"), sim.root());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeAsGiven.isEmpty() ? runtime : runtimeAsGiven);
        env.insert(QStringLiteral("TMPDIR"), temporary);
        probe->setProcessEnvironment(env);
        probe->start(QStringLiteral(CORVANE_BIN_DIR "/corvane-probe"),
                     QStringList{QStringLiteral("session"), QStringLiteral("--bin-dir"), sim.bin()} + args);
        return probe;
    }

    // Runs the session to its end and answers its printed line.
    QJsonObject runToEnd(const QStringList& args) {
        auto probe = start(args);
        EXPECT_TRUE(probe->waitForFinished(120000));
        EXPECT_EQ(probe->exitCode(), 0) << probe->readAllStandardError().toStdString();
        return QJsonDocument::fromJson(probe->readAllStandardOutput().trimmed()).object();
    }

    // Waits for the line a held session prints once the library is open.
    static QJsonObject firstLine(QProcess& probe) {
        const QDeadlineTimer deadline(120000);
        probe.waitForStarted();
        while (!probe.canReadLine() && !deadline.hasExpired() && probe.state() == QProcess::Running)
            probe.waitForReadyRead(200);
        return QJsonDocument::fromJson(probe.readLine().trimmed()).object();
    }

    QStringList phoneMounts() const { return corvane::test::mountsOfPhone(udid); }

    // The simulated ifuse processes that mount in this test's runtime folder.
    QStringList ifuseRuns() const {
        QStringList found;
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString& pid : pids) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!cmdline.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> args = cmdline.readAll().split('\0');
            if (args.size() > 1 && args[0].endsWith("/ifuse") && args[1].startsWith(QFile::encodeName(runtime)))
                found << pid;
        }
        return found;
    }

    int mediaFiles() const {
        return int(QDir(sim.media(udid) + QStringLiteral("/DCIM/100APPLE")).entryList(QDir::Files).size());
    }

    simtest::SimRoot sim;
    corvane::ScratchDir scratch;
    QString udid;
    QString runtime;
    QString empty;  // PATH: only bindfs
    QString temporary;  // the probe's TMPDIR
    QString runtimeAsGiven;  // the runtime folder as the environment names it, when not `runtime`
};

// Where it began: the session ended with the phone still mounted inside its
// scratch folder, whose removal then deleted every photo on the phone.
TEST_F(ProbeMounts, SessionLeavesThePhoneWholeAndUnmounted) {
    ASSERT_EQ(mediaFiles(), 9);
    const QJsonObject out = runToEnd({QStringLiteral("--open")});
    EXPECT_EQ(out.value("stage").toString(), QStringLiteral("ready"));
    EXPECT_EQ(out.value("items").toInt(), 9);
    EXPECT_EQ(phoneMounts(), QStringList{});
    EXPECT_EQ(mediaFiles(), 9);
    EXPECT_EQ(QDir(runtime + QStringLiteral("/corvane")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
}

TEST_F(ProbeMounts, QuitSignalsUnmountBeforeTheProbeEnds) {
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        auto probe = start({QStringLiteral("--open"), QStringLiteral("--hold")});
        ASSERT_EQ(firstLine(*probe).value("stage").toString(), QStringLiteral("ready"));
        const QStringList mounts = phoneMounts();
        ASSERT_EQ(mounts.size(), 1);
        EXPECT_TRUE(mounts[0].startsWith(runtime + QStringLiteral("/corvane/"))) << mounts[0].toStdString();
        ::kill(pid_t(probe->processId()), signalNumber);
        ASSERT_TRUE(probe->waitForFinished(60000));
        EXPECT_EQ(probe->exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(probe->exitCode(), signalNumber);
        EXPECT_EQ(phoneMounts(), QStringList{});
        EXPECT_EQ(mediaFiles(), 9);
        // Its scratch folders went with the mounts.
        EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
    }
}

// A quit signal while ifuse is still mounting (a slow phone): the tool ends
// with the probe, so no mount appears after it has gone.
TEST_F(ProbeMounts, QuitSignalWhileIfuseMountsLeavesNoMountBehind) {
    ASSERT_TRUE(sim.set(udid, QStringLiteral("delay_ms.ifuse"), QStringLiteral("4000")));
    auto probe = start({QStringLiteral("--open"), QStringLiteral("--hold")});
    ASSERT_TRUE(corvane::test::spinUntil([&] { return !ifuseRuns().isEmpty(); }, 60000));
    ::kill(pid_t(probe->processId()), SIGTERM);
    ASSERT_TRUE(probe->waitForFinished(60000));
    EXPECT_EQ(probe->exitCode(), SIGTERM);
    // Past the moment the tool would have mounted.
    corvane::test::spinUntil([&] { return !phoneMounts().isEmpty(); }, 6000);
    EXPECT_EQ(phoneMounts(), QStringList{});
    EXPECT_EQ(ifuseRuns(), QStringList{});
    EXPECT_EQ(mediaFiles(), 9);
}

// Also when the runtime folder is reached through a link: the mount table
// holds resolved paths.
TEST_F(ProbeMounts, NextStartUnmountsWhatAKilledRunLeft) {
    const QString link = scratch.filePath(QStringLiteral("run-link"));
    ASSERT_TRUE(QFile::link(runtime, link));
    for (const QString& given : {runtime, link}) {
        SCOPED_TRACE(given.toStdString());
        runtimeAsGiven = given;
        auto probe = start({QStringLiteral("--open"), QStringLiteral("--hold")});
        ASSERT_EQ(firstLine(*probe).value("stage").toString(), QStringLiteral("ready"));
        ::kill(pid_t(probe->processId()), SIGKILL);
        ASSERT_TRUE(probe->waitForFinished(30000));
        const QStringList left = phoneMounts();
        ASSERT_EQ(left.size(), 1);  // nothing can run at a SIGKILL

        EXPECT_EQ(runToEnd({}).value("stage").toString(), QStringLiteral("paired"));
        EXPECT_EQ(phoneMounts(), QStringList{});
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(left[0]).absolutePath()));  // the dead run's folder
        EXPECT_EQ(mediaFiles(), 9);
    }
}

}  // namespace
