// Fault knobs and state changes of the simulated phone.
#include "sim_runner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using simtest::SimRoot;
using simtest::ToolRun;

// Puts "--" between the UDID and the afcclient command, which by convention ends option parsing.
// With {"ls", "/DCIM"} the tool gets: -u UDID -- ls /DCIM.
QStringList afc(const QString& udid, QStringList command) {
    return QStringList{QStringLiteral("-u"), udid, QStringLiteral("--")} + command;
}

TEST(PhoneSimKnobs, PhoneIsPulledOutAfterNCalls) {
    SimRoot sim;
    const QString udid = sim.make({});
    // The budget of 2 is spent by the two validate runs in the loop, which must both still
    // succeed. The afcclient run is the third call and the first to find the phone gone.
    ASSERT_TRUE(sim.set(udid, QStringLiteral("unplug_after_calls"), QStringLiteral("2")));
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(sim.run(QStringLiteral("idevicepair"), {QStringLiteral("-u"), udid, QStringLiteral("validate")}).exitCode, 0);
    const ToolRun r = sim.run(QStringLiteral("afcclient"), afc(udid, {QStringLiteral("ls"), QStringLiteral("/DCIM")}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("No device found."));
    // Every later call sees no phone, listing included.
    EXPECT_TRUE(sim.run(QStringLiteral("idevice_id"), {QStringLiteral("-l")}).out.isEmpty());
}

TEST(PhoneSimKnobs, PhonePulledOutDuringGetLeavesAPartialFileAndDiesBySigint) {
    SimRoot sim;
    const QString udid = sim.make({QStringLiteral("--videos"), QStringLiteral("1")});
    // The limit has to be smaller than the video, so that the transfer breaks off in the middle.
    // The size check below then expects exactly these 1000 bytes on disk.
    ASSERT_TRUE(sim.set(udid, QStringLiteral("unplug_after_bytes"), QStringLiteral("1000")));
    const QString local = sim.root() + QStringLiteral("/part.mov");
    const ToolRun r = sim.run(QStringLiteral("afcclient"),
                              afc(udid, {QStringLiteral("get"), QStringLiteral("/DCIM/100APPLE/IMG_0001.MOV"), local}));
    // crashed is true when the process ended by a signal. An exit code means nothing in that case,
    // so none is checked here.
    EXPECT_TRUE(r.crashed);
    // The error text is expected on standard output, not on standard error, and is compared whole,
    // blank line included.
    EXPECT_EQ(r.out.toStdString(),
              "Error: Failed to read from file '/DCIM/100APPLE/IMG_0001.MOV': MUX error (30)\n\n[disconnected]\n");
    EXPECT_EQ(QFileInfo(local).size(), 1000);
    // The pull-out outlives the tool that ran into it: get is a separate process and reads the
    // state the dead afcclient left behind.
    EXPECT_EQ(sim.get(udid, QStringLiteral("attached")), QStringLiteral("0"));
}

TEST(PhoneSimKnobs, ZeroReadDeliversAnEmptyFileWithoutError) {
    SimRoot sim;
    const QString udid = sim.make({QStringLiteral("--photos"), QStringLiteral("2")});
    // The knob's value is a path, so the fault belongs to one file. IMG_0001.JPG, fetched last, is
    // the control that must still arrive with content.
    ASSERT_TRUE(sim.set(udid, QStringLiteral("zero_read"), QStringLiteral("/DCIM/100APPLE/IMG_0002.JPG")));
    const QString one = sim.root() + QStringLiteral("/one.jpg");
    const QString two = sim.root() + QStringLiteral("/two.jpg");
    ToolRun r = sim.run(QStringLiteral("afcclient"), afc(udid, {QStringLiteral("get"), QStringLiteral("/DCIM/100APPLE/IMG_0002.JPG"), two}));
    EXPECT_EQ(r.exitCode, 0);
    // Exit code 0 and no output mean that a caller can notice this fault only by the size of the
    // file it received.
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(two));
    EXPECT_EQ(QFileInfo(two).size(), 0);
    r = sim.run(QStringLiteral("afcclient"), afc(udid, {QStringLiteral("get"), QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"), one}));
    EXPECT_GT(QFileInfo(one).size(), 0);
}

TEST(PhoneSimKnobs, DelayAndHang) {
    SimRoot sim;
    const QString udid = sim.make({});
    // The key ends in a tool's name, and the run timed below is of that tool. Only a lower bound
    // is checked, because starting a process adds time of its own.
    ASSERT_TRUE(sim.set(udid, QStringLiteral("delay_ms.ideviceinfo"), QStringLiteral("400")));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(sim.run(QStringLiteral("ideviceinfo"), {QStringLiteral("-u"), udid}).exitCode, 0);
    EXPECT_GE(t.elapsed(), 400);

    ASSERT_TRUE(sim.set(udid, QStringLiteral("hang"), QStringLiteral("afcclient")));
    // This run is meant to use up its time limit, so 700 ms replaces the default of 20000.
    // runProgram kills the tool at the limit and sets timedOut. The validate run after it shows
    // that the hang stays with the named tool.
    const ToolRun hung = sim.run(QStringLiteral("afcclient"), afc(udid, {QStringLiteral("ls"), QStringLiteral("/")}), 700);
    EXPECT_TRUE(hung.timedOut);
    EXPECT_EQ(sim.run(QStringLiteral("idevicepair"), {QStringLiteral("-u"), udid, QStringLiteral("validate")}).exitCode, 0);
}

TEST(PhoneSimKnobs, TrustArrivesAfterNValidates) {
    SimRoot sim;
    const QString udid = sim.make({});
    ASSERT_TRUE(sim.set(udid, QStringLiteral("paired"), QStringLiteral("0")));
    ASSERT_TRUE(sim.set(udid, QStringLiteral("trust"), QStringLiteral("pending")));
    // With a value of 2, the first and second validate still report the dialog. The third succeeds
    // and leaves paired at 1, although the test itself wrote 0.
    ASSERT_TRUE(sim.set(udid, QStringLiteral("trust_after"), QStringLiteral("2")));
    const QStringList validate{QStringLiteral("-u"), udid, QStringLiteral("validate")};
    EXPECT_TRUE(sim.run(QStringLiteral("idevicepair"), validate).out.contains("trust dialog"));
    EXPECT_TRUE(sim.run(QStringLiteral("idevicepair"), validate).out.contains("trust dialog"));
    EXPECT_EQ(sim.run(QStringLiteral("idevicepair"), validate).exitCode, 0);
    EXPECT_EQ(sim.get(udid, QStringLiteral("paired")), QStringLiteral("1"));

    // A test can also flip the state directly.
    ASSERT_TRUE(sim.set(udid, QStringLiteral("trust"), QStringLiteral("denied")));
    // The third validate stored paired as 1, so it is put back to 0 before the denied answer is
    // expected.
    ASSERT_TRUE(sim.set(udid, QStringLiteral("paired"), QStringLiteral("0")));
    EXPECT_TRUE(sim.run(QStringLiteral("idevicepair"), validate).out.contains("denied"));
}

TEST(PhoneSimKnobs, SeveralPhonesListInAttachOrder) {
    SimRoot sim;
    // The phone made first has the UDID that sorts last as text ("f" comes after "0"). A listing
    // sorted by name would therefore fail the comparison below; only attach order passes.
    const QString a = sim.make({QStringLiteral("--udid"), QStringLiteral("ffffffffffffffffffffffffffffffffffffffff")});
    const QString b = sim.make({QStringLiteral("--udid"), QStringLiteral("00008030-001A2B3C4D5E6F70")});
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_EQ(sim.run(QStringLiteral("idevice_id"), {QStringLiteral("-l")}).out, (a + "\n" + b + "\n").toUtf8());
    ASSERT_TRUE(sim.set(a, QStringLiteral("attached"), QStringLiteral("0")));
    EXPECT_EQ(sim.run(QStringLiteral("idevice_id"), {QStringLiteral("-l")}).out, (b + "\n").toUtf8());
    // Unknown keys are refused, so a typo never passes silently.
    EXPECT_FALSE(sim.set(b, QStringLiteral("atached"), QStringLiteral("0")));
}

TEST(PhoneSimKnobs, IfuseMountsTheMediaTreeWithFuse) {
    // Mounting needs the kernel's device node and both programs. A machine without one of them
    // skips the test instead of failing it.
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")) || QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("fusermount")).isEmpty())
        GTEST_SKIP() << "FUSE (/dev/fuse, bindfs, fusermount) is not available here";
    SimRoot sim;
    const QString udid = sim.make({QStringLiteral("--photos"), QStringLiteral("2")});
    const QString mnt = sim.root() + QStringLiteral("/mnt");
    // A mount point must exist as a folder before anything can be mounted on it.
    QDir().mkpath(mnt);
    const ToolRun r = sim.run(QStringLiteral("ifuse"), {mnt, QStringLiteral("-u"), udid});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(mnt + QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG")));
    // A delete through the mount removes the phone's file.
    EXPECT_TRUE(QFile::remove(mnt + QStringLiteral("/DCIM/100APPLE/IMG_0002.JPG")));
    // Looks in the phone's own media folder, not through the mount, so it proves that the delete
    // reached the real file.
    EXPECT_FALSE(QFileInfo::exists(sim.media(udid) + QStringLiteral("/DCIM/100APPLE/IMG_0002.JPG")));
    EXPECT_EQ(QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), mnt}), 0);
    // Once unmounted, mnt is the bare folder from mkpath again, so DCIM can no longer be seen
    // there.
    EXPECT_FALSE(QFileInfo::exists(mnt + QStringLiteral("/DCIM")));

    // Pulling the phone out leaves a dead mount that unmounts and, once the
    // phone is back, mounts again.
    ASSERT_EQ(sim.run(QStringLiteral("ifuse"), {mnt, QStringLiteral("-u"), udid}).exitCode, 0);
    ASSERT_TRUE(sim.set(udid, QStringLiteral("attached"), QStringLiteral("0")));
    // The mount is served by a process of its own, so it may react a moment after set has
    // returned.
    QThread::msleep(200);
    EXPECT_FALSE(QFileInfo::exists(mnt + QStringLiteral("/DCIM")));
    // A dead mount still occupies its mount point and has to be released before the later mount
    // can succeed.
    EXPECT_EQ(QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), mnt}), 0);
    // The folder is free again, but attached is still 0, so ifuse must refuse with exit code 1.
    EXPECT_EQ(sim.run(QStringLiteral("ifuse"), {mnt, QStringLiteral("-u"), udid}).exitCode, 1);
    ASSERT_TRUE(sim.set(udid, QStringLiteral("attached"), QStringLiteral("1")));
    ASSERT_EQ(sim.run(QStringLiteral("ifuse"), {mnt, QStringLiteral("-u"), udid}).exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(mnt + QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG")));
    EXPECT_EQ(QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), mnt}), 0);
}

}  // namespace
