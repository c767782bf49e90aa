#include "sim_phone.h"

#include "core/platform/mount_registry.h"
#include "core/platform/mount_table.h"
#include "core/platform/unmount.h"
#include "services/ifuse_backend.h"
#include "services/tool_exceptions.h"
#include "services/process_runner.h"
#include "support/qt_printers.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace corvane;

namespace {

bool mounted(const QString& mountPoint) {
    return MountTable::isMountPoint(mountPoint);
}

// Leaves no mount behind, whatever the test did.
struct UnmountGuard {
    QString mountPoint;
    ~UnmountGuard() {
        if (!mountPoint.isEmpty() && mounted(mountPoint))
            unmountNow(mountPoint);
    }
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

}  // namespace

TEST(IfuseBackendSim, MountsListsCopiesRemovesAndRemounts) {
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")) || QStandardPaths::findExecutable("bindfs").isEmpty())
        GTEST_SKIP() << "FUSE is not available here (needs /dev/fuse and bindfs for the simulated ifuse)";
    SimPhone phone({QStringLiteral("--photos"), QStringLiteral("3"), QStringLiteral("--videos"), QStringLiteral("1")});
    ASSERT_TRUE(phone.ok) << phone.error.toStdString();
    QFile::remove(phone.bin + QStringLiteral("/afcclient"));  // ifuse is the fallback
    auto locator = phone.locator();
    ProcessRunner runner(&locator);
    {
        const auto chosen = AfcBackend::create(&runner, phone.udid);
        EXPECT_NE(dynamic_cast<IfuseBackend*>(chosen.get()), nullptr);
    }

    corvane::ScratchDir work;
    IfuseBackend backend(&runner, phone.udid, work.filePath(QStringLiteral("mounts")));
    EXPECT_THROW(backend._local(QStringLiteral("/DCIM")), std::logic_error);
    test::waitFor(backend.open());
    UnmountGuard guard{backend.mountPoint()};
    EXPECT_EQ(backend.mountPoint(), work.filePath(QStringLiteral("mounts/") + phone.udid));
    EXPECT_TRUE(mounted(backend.mountPoint()));
    EXPECT_TRUE(test::waitFor(IfuseBackend::_mountAlive(backend.mountPoint())));

    const QList<AfcEntry> top = test::waitFor(backend.list(QStringLiteral("DCIM")));
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(top[0], (AfcEntry{QStringLiteral("/DCIM/100APPLE"), QStringLiteral("100APPLE"), true, 0, {}}));
    const QList<AfcEntry> files = test::waitFor(backend.list(QStringLiteral("/DCIM/100APPLE")));
    ASSERT_EQ(files.size(), 4);
    const AfcEntry first = files[0];
    const QFileInfo onPhone(phone.media(first.path));
    EXPECT_EQ(first.size, onPhone.size());
    EXPECT_EQ(first.modified, onPhone.lastModified().toLocalTime());
    EXPECT_EQ(test::waitFor(backend.list(QStringLiteral("/DCIM/none"))), QList<AfcEntry>{});

    const QString local = work.filePath(QStringLiteral("out/x.part"));
    EXPECT_TRUE(test::waitFor(backend.get(first.path, local)));
    EXPECT_EQ(readAll(local), readAll(phone.media(first.path)));
    EXPECT_FALSE(test::waitFor(backend.get(QStringLiteral("/DCIM/100APPLE/none.JPG"), local + "2")));
    EXPECT_FALSE(QFileInfo::exists(local + "2"));

    // Phone paths never reach outside the mount point.
    QFile outside(work.filePath(QStringLiteral("outside.txt")));
    outside.open(QIODevice::WriteOnly);
    outside.write("keep");
    outside.close();
    const QString escape = QStringLiteral("/DCIM/../../../outside.txt");
    EXPECT_FALSE(test::waitFor(backend.exists(escape)));
    EXPECT_FALSE(test::waitFor(backend.remove(escape)));
    EXPECT_FALSE(test::waitFor(backend.get(escape, local + "3")));
    EXPECT_EQ(test::waitFor(backend.list(QStringLiteral("/../.."))), QList<AfcEntry>{});
    EXPECT_TRUE(outside.exists());

    EXPECT_TRUE(test::waitFor(backend.exists(first.path)));
    EXPECT_TRUE(test::waitFor(backend.remove(first.path)));
    EXPECT_FALSE(QFileInfo::exists(onPhone.filePath()));
    EXPECT_FALSE(test::waitFor(backend.exists(first.path)));
    EXPECT_TRUE(test::waitFor(backend.remove(first.path)));

    // Pulled out: the mount goes dead; plugged back, open() mounts again.
    phone.set(QStringLiteral("attached"), QStringLiteral("0"));
    EXPECT_FALSE(test::waitFor(IfuseBackend::_mountAlive(backend.mountPoint())));
    EXPECT_THROW(test::waitFor(backend.open()), ToolFailedException);
    phone.set(QStringLiteral("attached"), QStringLiteral("1"));
    test::waitFor(backend.open());
    EXPECT_TRUE(test::waitFor(IfuseBackend::_mountAlive(backend.mountPoint())));
    EXPECT_EQ(test::waitFor(backend.list(QStringLiteral("/DCIM/100APPLE"))).size(), 3);

    test::waitFor(backend.close());
    EXPECT_FALSE(mounted(backend.mountPoint()));
    EXPECT_FALSE(MountRegistry::live().contains(backend.mountPoint()));
    EXPECT_TRUE(test::waitFor(backend.list(QStringLiteral("/DCIM/100APPLE"))).isEmpty());  // an empty folder now
}

// The phone's file system is outside input. A link on it resolves on this
// computer (ifuse shows the phone's links as links), so no call follows one,
// wherever it stands in the path: a Photos database naming a motion video
// through a linked folder once let a delete remove the user's own file.
// Names are taken as they are: a backslash is an ordinary character.
TEST(IfuseBackendSim, LinksOnThePhoneNeverReachThisComputersFilesAndNamesStayAsTheyAre) {
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")) || QStandardPaths::findExecutable("bindfs").isEmpty())
        GTEST_SKIP() << "FUSE is not available here (needs /dev/fuse and bindfs for the simulated ifuse)";
    SimPhone phone({QStringLiteral("--photos"), QStringLiteral("1")});
    ASSERT_TRUE(phone.ok) << phone.error.toStdString();
    corvane::ScratchDir work;
    const QString home = work.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    QFile secret(home + QStringLiteral("/secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("the user's own file");
    secret.close();
    const QString dcim = phone.media(QStringLiteral("DCIM"));
    ASSERT_TRUE(QFile::link(secret.fileName(), dcim + QStringLiteral("/100APPLE/IMG_9001.JPG")));
    ASSERT_TRUE(QFile::link(home, dcim + QStringLiteral("/101APPLE")));
    QFile odd(dcim + QStringLiteral("/100APPLE/IMG\\9002 \u062a.JPG"));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    odd.write("odd name");
    odd.close();

    auto locator = phone.locator();
    ProcessRunner runner(&locator);
    IfuseBackend backend(&runner, phone.udid, work.filePath(QStringLiteral("mounts")));
    test::waitFor(backend.open());
    UnmountGuard guard{backend.mountPoint()};

    // Listings leave links out.
    QStringList names;
    for (const AfcEntry& entry : test::waitFor(backend.list(QStringLiteral("/DCIM"))))
        names << entry.name;
    EXPECT_EQ(names, QStringList{QStringLiteral("100APPLE")});
    names.clear();
    for (const AfcEntry& entry : test::waitFor(backend.list(QStringLiteral("/DCIM/100APPLE"))))
        names << entry.name;
    EXPECT_FALSE(names.contains(QStringLiteral("IMG_9001.JPG")));
    EXPECT_TRUE(names.contains(QStringLiteral("IMG\\9002 \u062a.JPG"))) << names.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(test::waitFor(backend.list(QStringLiteral("/DCIM/101APPLE"))), QList<AfcEntry>{});

    // A link as the file, or a linked folder on the way: nothing is read,
    // found or removed.
    const QString out = work.filePath(QStringLiteral("out"));
    for (const QString& path : {QStringLiteral("/DCIM/100APPLE/IMG_9001.JPG"), QStringLiteral("/DCIM/101APPLE/secret.txt")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(test::waitFor(backend.exists(path)));
        EXPECT_FALSE(test::waitFor(backend.get(path, out + QStringLiteral("/copy"))));
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/copy")));
    }
    EXPECT_FALSE(test::waitFor(backend.remove(QStringLiteral("/DCIM/101APPLE/secret.txt"))));
    EXPECT_TRUE(secret.exists());
    // The link itself is a file on the phone: removing it removes the link.
    EXPECT_TRUE(test::waitFor(backend.remove(QStringLiteral("/DCIM/100APPLE/IMG_9001.JPG"))));
    EXPECT_FALSE(QFileInfo(dcim + QStringLiteral("/100APPLE/IMG_9001.JPG")).isSymLink());
    EXPECT_TRUE(secret.exists());

    const QString oddPath = QStringLiteral("/DCIM/100APPLE/IMG\\9002 \u062a.JPG");
    EXPECT_TRUE(test::waitFor(backend.exists(oddPath)));
    EXPECT_TRUE(test::waitFor(backend.get(oddPath, out + QStringLiteral("/odd"))));
    EXPECT_EQ(readAll(out + QStringLiteral("/odd")), QByteArray("odd name"));
    // A folder is no file to remove.
    EXPECT_FALSE(test::waitFor(backend.remove(QStringLiteral("/DCIM/100APPLE"))));
    test::waitFor(backend.close());
}

// The default place: this process's folder in the private runtime folder,
// made 0700; an open backend that is destroyed without close() unmounts, and
// the folders go with the mount.
TEST(IfuseBackendSim, MountsInTheRuntimeFolderAndUnmountsWhenDestroyed) {
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")) || QStandardPaths::findExecutable("bindfs").isEmpty())
        GTEST_SKIP() << "FUSE is not available here (needs /dev/fuse and bindfs for the simulated ifuse)";
    SimPhone phone({QStringLiteral("--photos"), QStringLiteral("2")});
    ASSERT_TRUE(phone.ok) << phone.error.toStdString();
    const QString runtime = phone.dir.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    phone.env.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    auto locator = phone.locator();
    ProcessRunner runner(&locator);
    const QString own = MountRegistry::processDir(runtime + QStringLiteral("/corvane"));
    EXPECT_TRUE(QFileInfo(own).fileName().startsWith(QString::number(QCoreApplication::applicationPid()) + "-"))
        << own.toStdString();
    QString mountPoint;
    {
        IfuseBackend backend(&runner, phone.udid);
        test::waitFor(backend.open());
        mountPoint = backend.mountPoint();
        UnmountGuard guard{mountPoint};
        EXPECT_EQ(mountPoint, own + QLatin1Char('/') + phone.udid);
        EXPECT_TRUE(MountTable::isMountPoint(mountPoint));
        EXPECT_TRUE(MountRegistry::live().contains(mountPoint));
        for (const QString& folder : {runtime + QStringLiteral("/corvane"), own}) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
        }
    }
    EXPECT_FALSE(MountTable::isMountPoint(mountPoint));
    EXPECT_FALSE(MountRegistry::live().contains(mountPoint));
    EXPECT_EQ(QDir(phone.media(QStringLiteral("DCIM/100APPLE"))).entryList(QDir::Files).size(), 2);
}

// A mount whose phone stopped answering: every call fails as a tool time-out
// within its limit while the event loop keeps turning, and close() still
// takes the mount away.
TEST(IfuseBackendSim, StalledMountTimesOutWithoutBlocking) {
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")) || QStandardPaths::findExecutable("bindfs").isEmpty())
        GTEST_SKIP() << "FUSE is not available here (needs /dev/fuse and bindfs for the simulated ifuse)";
    SimPhone phone({QStringLiteral("--photos"), QStringLiteral("2")});
    ASSERT_TRUE(phone.ok) << phone.error.toStdString();
    auto locator = phone.locator();
    ProcessRunner runner(&locator);
    ScratchDir work;
    IfuseBackend backend(&runner, phone.udid, work.filePath(QStringLiteral("mounts")));
    IfuseBackend::Limits limits;
    limits.list = limits.stat = limits.remove = std::chrono::milliseconds(800);
    limits.copyStall = std::chrono::milliseconds(1500);
    backend.setLimits(limits);
    test::waitFor(backend.open());
    UnmountGuard guard{backend.mountPoint()};
    const QList<AfcEntry> files = test::waitFor(backend.list(QStringLiteral("/DCIM/100APPLE")));
    ASSERT_EQ(files.size(), 2);

    phone.set(QStringLiteral("mount_stall"), QStringLiteral("1"));
    QTest::qWait(1500);  // past the kernel's cache of what the listing saw
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    auto timesOut = [&](auto task, int maxMs) {
        QElapsedTimer timer;
        timer.start();
        const int before = ticks;
        try {
            test::waitFor(std::move(task));
            ADD_FAILURE() << "answered from a stalled mount";
        } catch (const ToolFailedException& e) {
            EXPECT_EQ(e.tool(), QStringLiteral("ifuse"));
            EXPECT_EQ(e.output().exitCode, -9);
        }
        EXPECT_LT(timer.elapsed(), maxMs);
        EXPECT_GT(ticks - before, 5);  // the event loop kept turning
    };
    timesOut(backend.list(QStringLiteral("/DCIM/100APPLE")), 4000);
    timesOut(backend.exists(files[0].path), 4000);
    timesOut(backend.remove(files[0].path), 4000);
    const QString local = work.filePath(QStringLiteral("out/a.part"));
    timesOut(backend.get(files[0].path, local), 6000);
    EXPECT_FALSE(QFileInfo::exists(local));
    // The phone is still listed, but the stalled mount makes it unreachable:
    // a transfer fails its other items at once instead of one time-out each.
    const ProcessOutput listing =
        test::waitFor(runner.run(QStringLiteral("idevice_id"), {QStringLiteral("-l")}, std::chrono::seconds(10)));
    EXPECT_TRUE(listing.stdOut.contains(phone.udid));
    EXPECT_FALSE(test::waitFor(backend.reachable()));

    QElapsedTimer closing;
    closing.start();
    test::waitFor(backend.close());
    EXPECT_FALSE(MountTable::isMountPoint(backend.mountPoint()));
    EXPECT_LT(closing.elapsed(), 30000);
    phone.set(QStringLiteral("attached"), QStringLiteral("0"));  // ends the stopped bindfs
    EXPECT_EQ(QDir(phone.media(QStringLiteral("DCIM/100APPLE"))).entryList(QDir::Files).size(), 2);
}

// A run's folder belongs to a process by its pid and its start: a folder of
// a dead run whose pid another process has taken since is stale all the
// same. Folders of earlier versions (the pid alone) are judged by the pid.
TEST(IfuseBackendSim, SweepJudgesRunFoldersByPidAndStart) {
    QProcess other;  // a living process that is not this one
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted());
    QFile stat(QStringLiteral("/proc/%1/stat").arg(other.processId()));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    const QByteArray line = stat.readAll();
    const QByteArray start = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ').value(19);
    ASSERT_FALSE(start.isEmpty());
    const QString pid = QString::number(other.processId());

    ScratchDir root;
    struct Case {
        QString folder;
        bool kept;
    };
    const QList<Case> cases = {
        {pid + "-" + QString::fromLatin1(start), true},  // its owner runs
        {pid + "-1", false},                              // the pid was taken by another process
        {pid, true},                                      // an earlier version's, owner running
        {QStringLiteral("2147483646"), false},            // an earlier version's, owner gone
        {QStringLiteral("2147483646-5"), false},
        {QStringLiteral("not-a-run"), true},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(QDir().mkpath(root.filePath(c.folder)));
    MountRegistry::sweepStale(root.path(), QString());
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(root.filePath(c.folder)), c.kept) << c.folder.toStdString();
    other.kill();
    other.waitForFinished();
}
