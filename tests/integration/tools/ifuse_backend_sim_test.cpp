#include "sim_phone.h"

#include "services/ifuse_backend.h"
#include "services/process_runner.h"
#include "support/qt_printers.h"
#include "support/wait_for.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace corvane;

namespace {

bool mounted(const QString& mountPoint) {
    struct stat self {}, parent {};
    if (::stat(QFile::encodeName(mountPoint).constData(), &self) != 0)
        return true;  // a dead FUSE mount answers ENOTCONN
    if (::stat(QFile::encodeName(mountPoint + QStringLiteral("/..")).constData(), &parent) != 0)
        return false;
    return self.st_dev != parent.st_dev;
}

// Leaves no mount behind, whatever the test did.
struct UnmountGuard {
    QString mountPoint;
    ~UnmountGuard() {
        if (!mountPoint.isEmpty() && mounted(mountPoint))
            QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), mountPoint});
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

    QTemporaryDir work;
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
    EXPECT_TRUE(QFileInfo(backend.mountPoint()).isDir());  // the folder stays for the next open
}
