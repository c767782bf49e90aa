// Two phones reached over ifuse (Debian's own tools, no afcclient): each
// phone is mounted only while its library is open. Disconnecting, choosing
// the other phone and pulling the phone out each take its mount away, and
// neither phone loses a file.
#include "core/platform/mount_table.h"
#include "session_rig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace corvane::test {
namespace {

const QString kA = QStringLiteral("00008110-000F21210000021E");
const QString kB = QStringLiteral("00008110-000F22220000022E");

TEST(IfuseSession, EachPhoneIsMountedOnlyWhileItsLibraryIsOpen) {
    const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")) || bindfs.isEmpty())
        GTEST_SKIP() << "FUSE is not available here (needs /dev/fuse and bindfs for the simulated ifuse)";
    SessionRig rig;
    ScratchDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // The simulated ifuse mounts with bindfs, found on PATH; nothing else is.
    QFile::link(bindfs, runtime.filePath(QStringLiteral("bindfs")));
    env.set("PATH", QFile::encodeName(runtime.path()));
    ASSERT_EQ(rig.makePhone(kA, QStringLiteral("First")), kA);
    ASSERT_EQ(rig.makePhone(kB, QStringLiteral("Second")), kB);
    rig.start(rig.toolDir(QStringLiteral("t"), {QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"),
                                                QStringLiteral("idevicepair"), QStringLiteral("idevicebackup2"),
                                                QStringLiteral("ifuse")}));
    ASSERT_EQ(rig.device().selectedUdid(), kA);
    ASSERT_EQ(rig.stage(), QStringLiteral("paired"));
    const auto mounts = [&runtime] { return MountTable::mountPointsUnder(runtime.path()); };
    const auto mountedPhones = [&mounts] {
        QStringList phones;
        for (const QString& point : mounts())
            phones << QFileInfo(point).fileName();
        return phones;
    };
    const auto open = [&rig] {
        corvane::test::waitFor(rig.device().openLibrary());
        rig.settle();
        return rig.stage();
    };

    ASSERT_EQ(open(), QStringLiteral("ready"));
    EXPECT_EQ(mountedPhones(), QStringList{kA});
    corvane::test::waitFor(rig.device().disconnect());
    rig.settle();
    EXPECT_EQ(mounts(), QStringList{});

    // The other phone chosen with the library open: the first one's mount goes.
    corvane::test::waitFor(rig.device().selectDevice(kA));
    ASSERT_EQ(open(), QStringLiteral("ready"));
    EXPECT_EQ(mountedPhones(), QStringList{kA});
    corvane::test::waitFor(rig.device().selectDevice(kB));
    rig.settle();
    EXPECT_EQ(mounts(), QStringList{});
    ASSERT_EQ(open(), QStringLiteral("ready"));
    EXPECT_EQ(mountedPhones(), QStringList{kB});
    EXPECT_EQ(rig.device().items().size(), 4);

    // Pulled out while the library is open: the poll notices, the mount goes.
    ASSERT_TRUE(rig.sim().set(kB, QStringLiteral("attached"), QStringLiteral("0")));
    rig.polls(2);
    EXPECT_NE(rig.stage(), QStringLiteral("ready"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return mounts().isEmpty(); }, 30000)) << mounts().join(' ').toStdString();

    for (const QString& udid : {kA, kB})
        EXPECT_EQ(QDir(rig.sim().media(udid) + QStringLiteral("/DCIM/100APPLE")).entryList(QDir::Files).size(), 4)
            << udid.toStdString();
}

}  // namespace
}  // namespace corvane::test
