/*
 * Checks that removing a folder tree deletes what belongs to it and spares what is only linked or
 * mounted there. The tests build trees in scratch folders, and a second scratch folder plays the
 * phone, bind-mounted inside the tree to be removed. They then compare the reported result with
 * what is left on both sides of the mount. The mount table parser underneath is tested on sample
 * lines and on the running system.
 */
#include "core/platform/mount_table.h"
#include "core/platform/remove_tree.h"
#include "core/platform/scratch_dir.h"
#include "support/bind_mount.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace corvane;

namespace {

// Creates missing parent folders first. ASSERT_TRUE returns from this helper only, so after a
// failed open the calling test is marked failed but carries on.
void writeFile(const QString& path, const QByteArray& data = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QStringList filesUnder(const QString& root) {
    QStringList names;
    // Lists direct entries only. Hidden is asked for because AllEntries alone leaves out dot
    // files, and a leftover one should show up.
    const QFileInfoList infos = QDir(root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& info : infos)
        names << info.fileName();
    return names;
}

TEST(MountTable, DecodesEscapedMountPoints) {
    struct Case {
        QByteArray line;
        QString point;
    };
    // The mount point is the fifth field, with octal escapes decoded: \040 is 32, a space, and
    // \134 is 92, a backslash. Lines without that field give an empty string.
    const Case cases[] = {
        {"36 35 98:0 /mnt1 /mnt/a\\040b rw,noatime master:1 - ext3 /dev/root rw", QStringLiteral("/mnt/a b")},
        {"36 35 98:0 / /run/user/1000/corvane/7/x\\134y rw - fuse x rw", QStringLiteral("/run/user/1000/corvane/7/x\\y")},
        {"36 35 98:0 / / rw - ext4 /dev/sda1 rw", QStringLiteral("/")},
        {"", QString()},
        {"garbage", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MountTable::_mountPointOf(c.line), c.point) << c.line.constData();
    // These two read the real mount table. A folder that is itself a mount point counts as lying
    // under itself.
    EXPECT_TRUE(MountTable::isMountPoint(QStringLiteral("/")));
    EXPECT_TRUE(MountTable::mountPointsUnder(QStringLiteral("/proc")).contains(QStringLiteral("/proc")));
}

// Plain trees go entirely, read-only parts included; links are removed, never
// followed.
TEST(RemoveTree, RemovesPlainTreesWithoutFollowingLinks) {
    ScratchDir scratch;
    const QString outside = scratch.filePath(QStringLiteral("outside"));
    writeFile(outside + QStringLiteral("/keep.txt"));
    const QString tree = scratch.filePath(QStringLiteral("tree"));
    writeFile(tree + QStringLiteral("/a/b/c.txt"));
    writeFile(tree + QStringLiteral("/.hidden"));
    // The file is written before the folder loses its write permission. With mode 0500 an ordinary
    // user cannot delete entries in it, so removeTree has to deal with the mode first.
    writeFile(tree + QStringLiteral("/locked/inner.txt"));
    ::chmod(QFile::encodeName(tree + QStringLiteral("/locked")).constData(), 0500);
    QFile::link(outside, tree + QStringLiteral("/link-to-dir"));
    QFile::link(outside + QStringLiteral("/keep.txt"), tree + QStringLiteral("/link-to-file"));

    const RemoveTreeResult result = removeTree(tree);
    EXPECT_TRUE(result.removed);
    EXPECT_TRUE(result.mountsLeft.isEmpty());
    EXPECT_TRUE(result.failed.isEmpty()) << result.failed.join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(tree));
    // Following either link would have deleted this file.
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));

    // A link given as the folder is removed itself; a missing folder is no error.
    QFile::link(outside, scratch.filePath(QStringLiteral("top-link")));
    EXPECT_TRUE(removeTree(scratch.filePath(QStringLiteral("top-link"))).removed);
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    // removed means that nothing is left at the path, not that something was deleted.
    EXPECT_TRUE(removeTree(scratch.filePath(QStringLiteral("missing"))).removed);
}

// The fault this guards against: a phone mounted inside a folder that is
// removed lost every photo. A live mount, and one whose file system stopped
// answering, are both left whole and reported, and the removal does not hang.
TEST(RemoveTree, NeverEntersAMountPoint) {
    if (!test::BindMount::available())
        GTEST_SKIP() << "needs /dev/fuse and bindfs";
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "stalled mount" : "live mount");
        // Destruction runs backwards: the mount goes first, then the scratch folder, then the
        // phone folder that backs the mount.
        ScratchDir phone;
        writeFile(phone.filePath(QStringLiteral("DCIM/100APPLE/IMG_0001.JPG")), "photo");
        ScratchDir scratch;
        const QString mountPoint = scratch.filePath(QStringLiteral("work/mounts/phone"));
        QDir().mkpath(mountPoint);
        // A plain file beside the mount, to show that the rest of the tree is still cleared when
        // the mount has to stay.
        writeFile(scratch.filePath(QStringLiteral("work/cache.db")));
        test::BindMount mount(phone.path(), mountPoint);
        ASSERT_TRUE(mount.mounted());
        if (stalled)
            mount.stall();

        QElapsedTimer timer;
        timer.start();
        const RemoveTreeResult result = removeTree(scratch.filePath(QStringLiteral("work")));
        // The limit is 5 seconds in milliseconds. It matters in the stalled pass, where touching
        // the mounted file system could block.
        EXPECT_LT(timer.elapsed(), 5000);
        // The folders leading down to the mount point must stay, so the tree cannot count as
        // removed.
        EXPECT_FALSE(result.removed);
        EXPECT_EQ(result.mountsLeft, QStringList{mountPoint});
        EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("work/cache.db"))));
        // Asking the mount point itself is refused the same way.
        EXPECT_EQ(removeTree(mountPoint).mountsLeft, QStringList{mountPoint});
        // The checks below read through the mount, so it has to answer again first.
        mount.resume();
        EXPECT_TRUE(QFileInfo::exists(phone.filePath(QStringLiteral("DCIM/100APPLE/IMG_0001.JPG"))));
        // Seeing DCIM here proves the mount is still in place, as the folder beneath it is empty.
        EXPECT_EQ(filesUnder(mountPoint), QStringList{QStringLiteral("DCIM")});
    }
}

// A scratch folder with a mount inside, removed at the end of its scope,
// leaves the mounted files alone.
TEST(ScratchDir, RemovalSparesAMountInside) {
    if (!test::BindMount::available())
        GTEST_SKIP() << "needs /dev/fuse and bindfs";
    ScratchDir phone;
    writeFile(phone.filePath(QStringLiteral("DCIM/IMG_0001.JPG")), "photo");
    // Held by pointer, like the mount below, so the test can destroy the scratch folder while the
    // mount is still live.
    auto scratch = std::make_unique<ScratchDir>();
    const QString root = scratch->path();
    const QString mountPoint = scratch->filePath(QStringLiteral("mounts/phone"));
    QDir().mkpath(mountPoint);
    auto mount = std::make_unique<test::BindMount>(phone.path(), mountPoint);
    ASSERT_TRUE(mount->mounted());
    EXPECT_FALSE(scratch->remove());
    // The destructor meets the same mount that remove() has just refused to clear.
    scratch.reset();
    EXPECT_TRUE(mount->mounted());
    EXPECT_TRUE(QFileInfo::exists(phone.filePath(QStringLiteral("DCIM/IMG_0001.JPG"))));
    mount.reset();
    // With the mount gone, nothing holds the leftover folders, and the test clears them itself.
    EXPECT_TRUE(removeTree(root).removed);
}

}  // namespace
