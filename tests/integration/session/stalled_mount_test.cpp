// A phone reached over ifuse whose mount stops answering while the library
// loads: the session keeps polling, notices the phone leaving and takes the
// mount away, without waiting for the stuck call.
#include "core/platform/mount_table.h"
#include "session_rig.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace corvane::test {
namespace {

const QString kPhone = QStringLiteral("00008110-000D17170000017E");

TEST(StalledMount, PollNoticesTheUnplugWhileAScanHangs) {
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
    ASSERT_EQ(rig.makePhone(kPhone, QStringLiteral("Stall")), kPhone);
    rig.start(rig.toolDir(QStringLiteral("t"), {QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"),
                                                QStringLiteral("idevicepair"), QStringLiteral("idevicebackup2"),
                                                QStringLiteral("ifuse")}));
    ASSERT_EQ(rig.stage(), QStringLiteral("paired"));
    corvane::test::waitFor(rig.device().openLibrary());
    ASSERT_EQ(rig.stage(), QStringLiteral("ready"));
    rig.settle();
    ASSERT_EQ(MountTable::mountPointsUnder(runtime.path()).size(), 1);

    rig.sim().set(kPhone, QStringLiteral("mount_stall"), QStringLiteral("1"));
    QTest::qWait(1500);  // past the kernel's cache of what the scan saw
    auto refresh = rig.device().refreshLibrary();
    ASSERT_EQ(rig.stage(), QStringLiteral("loadingLibrary"));
    // Gone from the listing, its stopped mount left as it is (the state file
    // only: pulling it out with the simulator would end the mount's process
    // and so unblock the scan).
    QFile attached(rig.sim().phoneDir(kPhone) + QStringLiteral("/attached"));
    ASSERT_TRUE(attached.open(QIODevice::WriteOnly));
    attached.write("0\n");
    attached.close();
    rig.advance(DeviceProvider::kPollInterval);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.stage() == QStringLiteral("noDevice"); }, 20000)) << rig.stage().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return MountTable::mountPointsUnder(runtime.path()).isEmpty(); }, 30000));
    EXPECT_EQ(rig.device().backend(), nullptr);

    rig.sim().set(kPhone, QStringLiteral("attached"), QStringLiteral("0"));  // ends the stopped bindfs
    corvane::test::waitFor(std::move(refresh), std::chrono::seconds(60));
    EXPECT_NE(rig.stage(), QStringLiteral("ready"));
}

}  // namespace
}  // namespace corvane::test
