// The real program (build/bin/corvane) with a library open on a simulated
// phone reached over ifuse: a quit signal leaves no mount and every file on
// the phone, and a mount that a killed run left is gone once the program
// starts again. The program runs on an X server of the test's own; the
// library is opened from the keyboard, as a person would.
#include "test_paths.h"
#include "core/platform/mount_table.h"
#include "core/platform/scratch_dir.h"
#include "core/platform/unmount.h"
#include "support/phone_mounts.h"
#include "sim_runner.h"
#include "support/spin_until.h"
#include "x_display.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/stat.h>

namespace corvane::test {
namespace {

class ProgramMounts : public ::testing::Test {
protected:
    void SetUp() override {
        const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse")) || bindfs.isEmpty())
            GTEST_SKIP() << "FUSE is not available here (needs /dev/fuse and bindfs for the simulated ifuse)";
        if (!display.ok())
            GTEST_SKIP() << "no Xvfb with XTEST here";
        udid = corvane::test::udidForThisTest(QStringLiteral("00008110-000E1919"));
        ASSERT_EQ(sim.make({"--udid", udid, "--photos", "6", "--videos", "3", "--size", "64x48", "--no-db"}), udid);
        // Debian's own tools: no afcclient, so the session mounts with ifuse.
        ASSERT_TRUE(QFile::remove(sim.bin() + QStringLiteral("/afcclient")));
        for (const char* dir : {"run", "path", "home", "config/Corvane", "data", "cache"})
            QDir().mkpath(scratch.filePath(QString::fromLatin1(dir)));
        runtime = scratch.filePath(QStringLiteral("run"));
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        // The simulated ifuse mounts with bindfs, found on PATH; no phone
        // tool is.
        QFile::link(bindfs, scratch.filePath(QStringLiteral("path/bindfs")));
        QFile conf(scratch.filePath(QStringLiteral("config/Corvane/Corvane.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\ncustom_bin_dir=" + QFile::encodeName(sim.bin()) + "\nlanguage=en\n");
    }

    void TearDown() override {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(10000);
        }
        if (!runtime.isEmpty()) {
            sim.set(udid, QStringLiteral("attached"), QStringLiteral("0"));  // ends its bindfs
            for (const QString& point : MountTable::mountPointsUnder(runtime))
                unmountNow(point);
        }
    }

    void start() {
        program = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("PATH"), scratch.filePath(QStringLiteral("path")));
        env.insert(QStringLiteral("PHONE_SIM_DIR"), sim.root());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("HOME"), scratch.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), scratch.filePath(QStringLiteral("cache")));
        env.remove(QStringLiteral("CORVANE_SIM_CAMERA_DIR"));
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(QStringLiteral(CORVANE_BIN_DIR "/corvane"), QStringList{});
        ASSERT_TRUE(program->waitForStarted(10000));
        ASSERT_TRUE(spinUntil([this] { return display.hasWindow(); }, 60000)) << "the window never showed";
    }

    // Opens the library with a click on the connect screen's open button
    // once the phone is paired (the window fills the 1280 x 800 screen, no
    // window manager moves it), and waits for its mount.
    QStringList openLibrary() {
        for (int attempt = 0; attempt < 60 && phoneMounts().isEmpty(); ++attempt) {
            display.click(380, 315);
            spinUntil([this] { return !phoneMounts().isEmpty(); }, 1000);
        }
        spinUntil([this] { return !phoneMounts().isEmpty(); }, 30000);
        if (phoneMounts().isEmpty()) {
            const QString shot = QDir::temp().filePath(QStringLiteral("program-mounts-%1.png").arg(udid));
            if (display.save(shot))
                ADD_FAILURE() << "the library did not open; the screen: " << shot.toStdString();
        }
        return phoneMounts();
    }

    QStringList phoneMounts() const { return corvane::test::mountsOfPhone(udid); }

    int mediaFiles() const {
        return int(QDir(sim.media(udid) + QStringLiteral("/DCIM/100APPLE")).entryList(QDir::Files).size());
    }

    XDisplay display;
    simtest::SimRoot sim;
    ScratchDir scratch;
    QString runtime;
    QString udid;
    std::unique_ptr<QProcess> program;
};

TEST_F(ProgramMounts, QuitSignalsLeaveNoMountAndThePhoneWhole) {
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        start();
        const QStringList mounts = openLibrary();
        ASSERT_EQ(mounts.size(), 1);
        EXPECT_TRUE(mounts[0].startsWith(runtime + QStringLiteral("/corvane/"))) << mounts[0].toStdString();
        ::kill(pid_t(program->processId()), signalNumber);
        ASSERT_TRUE(program->waitForFinished(60000));
        EXPECT_EQ(phoneMounts(), QStringList{});
        EXPECT_EQ(mediaFiles(), 9);
    }
}

// The phone stops answering while the library is open, then the program is
// told to quit: it still ends, and takes the mount with it.
TEST_F(ProgramMounts, QuitWithAStalledMountEndsAndUnmounts) {
    start();
    ASSERT_EQ(openLibrary().size(), 1);
    ASSERT_TRUE(sim.set(udid, QStringLiteral("mount_stall"), QStringLiteral("1")));
    QTest::qWait(1500);  // past the kernel's cache of what the scan saw
    ::kill(pid_t(program->processId()), SIGTERM);
    EXPECT_TRUE(program->waitForFinished(90000));
    EXPECT_EQ(phoneMounts(), QStringList{});
    ASSERT_TRUE(sim.set(udid, QStringLiteral("mount_stall"), QStringLiteral("0")));
    EXPECT_EQ(mediaFiles(), 9);
}

TEST_F(ProgramMounts, NextStartUnmountsWhatAKilledRunLeft) {
    start();
    const QStringList left = openLibrary();
    ASSERT_EQ(left.size(), 1);
    ::kill(pid_t(program->processId()), SIGKILL);
    ASSERT_TRUE(program->waitForFinished(30000));
    ASSERT_EQ(phoneMounts(), left);  // nothing runs at a SIGKILL

    start();
    // The mount goes first, then the dead run's folder.
    const QString deadRunFolder = QFileInfo(left[0]).absolutePath();
    EXPECT_TRUE(spinUntil([&] { return phoneMounts().isEmpty() && !QFileInfo::exists(deadRunFolder); }, 60000))
        << phoneMounts().join(u' ').toStdString();
    EXPECT_EQ(mediaFiles(), 9);
}

}  // namespace
}  // namespace corvane::test
