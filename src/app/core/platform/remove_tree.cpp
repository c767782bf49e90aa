/*
 * Empties a tree depth first through open folder descriptors, so an entry is looked up by its name
 * in an already opened parent and not by its whole path. removeTree() settles the starting path
 * and its mount checks; then Walk::empty() and removeEntry() call each other down the tree and
 * write into one shared RemoveTreeResult. A false return travels upwards and keeps the folders
 * above the obstacle, while siblings are still tried. The path text carried along serves the mount
 * lookup and the report.
 */
#include "core/platform/remove_tree.h"

#include "core/platform/mount_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcRemove, "corvane.remove")

class Walk {
public:
    Walk(QSet<QString> mounts, dev_t device, RemoveTreeResult& result)
        : mounts_(std::move(mounts)), device_(device), result_(result) {}

    // Empties the open folder `fd` (at `path`); true when it is empty now.
    bool empty(int fd, const QString& path) {
        // closedir() closes the descriptor it was given, so it gets a duplicate; `fd` stays open
        // for the calls on the entries below and is closed by the caller.
        DIR* dir = ::fdopendir(::dup(fd));
        if (!dir) {
            result_.failed << path;
            return false;
        }
        // Names are collected before anything is deleted, because changing a folder while
        // readdir() walks it leaves open which entries still turn up.
        QList<QByteArray> names;
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
        bool allGone = true;
        // removeEntry() stands before && so that it runs for each name even after a failure;
        // swapped, the first failure would skip the remaining entries.
        for (const QByteArray& name : std::as_const(names))
            allGone = removeEntry(fd, path, name) && allGone;
        return allGone;
    }

private:
    bool removeEntry(int parent, const QString& parentPath, const QByteArray& name) {
        const QString path = parentPath + QLatin1Char('/') + QFile::decodeName(name);
        // The mount table first: looking at a mount point itself could hang
        // on a FUSE file system that stopped answering.
        if (mounts_.contains(path))
            return leaveMount(path);
        struct stat st {};
        // An entry that vanished in the meantime counts as removed. AT_SYMLINK_NOFOLLOW makes a
        // link to a folder look like a link, so it is unlinked below and its target is not
        // entered.
        if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT || fail(path);
        if (!S_ISDIR(st.st_mode))
            return unlinkIn(parent, name, 0, path);
        // A second guard for mounts missing from the list taken at the start: a different device
        // number means another file system.
        if (st.st_dev != device_)
            return leaveMount(path);
        const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // A folder its owner may not read, such as mode 0300, cannot be opened. Adding the
            // owner bits gives 0700, and the entry is then examined again from the start.
            if (errno == EACCES && (st.st_mode & S_IRWXU) != S_IRWXU &&
                ::fchmodat(parent, name.constData(), st.st_mode | S_IRWXU, 0) == 0)
                return removeEntry(parent, parentPath, name);
            return fail(path);
        }
        struct stat opened {};
        // Something may have been mounted between the look and the open.
        if (::fstat(fd, &opened) != 0 || opened.st_dev != device_ || opened.st_ino != st.st_ino) {
            ::close(fd);
            // Another device means a mount appeared; the same device with another inode means the
            // name now leads to a different folder, which is reported as failed.
            return opened.st_dev != device_ ? leaveMount(path) : fail(path);
        }
        // Deleting entries needs write and search permission on the folder: mode 0500 opens fine,
        // yet unlinkat() inside it would be refused.
        if ((opened.st_mode & S_IRWXU) != S_IRWXU)
            ::fchmod(fd, opened.st_mode | S_IRWXU);
        const bool emptied = empty(fd, path);
        ::close(fd);
        // The folder itself goes only once it is empty; otherwise the obstacle inside is already
        // recorded, so nothing is added for this level.
        return emptied && unlinkIn(parent, name, AT_REMOVEDIR, path);
    }

    bool unlinkIn(int parent, const QByteArray& name, int flags, const QString& path) {
        if (::unlinkat(parent, name.constData(), flags) == 0 || errno == ENOENT)
            return true;
        return fail(path);
    }

    bool leaveMount(const QString& path) {
        result_.mountsLeft << path;
        return false;
    }

    bool fail(const QString& path) {
        result_.failed << path;
        return false;
    }

    QSet<QString> mounts_;
    dev_t device_;
    RemoveTreeResult& result_;
};

QString realPath(const QString& path) {
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved))
        return {};
    return QFile::decodeName(resolved);
}

}  // namespace

RemoveTreeResult removeTree(const QString& path) {
    RemoveTreeResult result;
    if (path.isEmpty())
        return result;
    // Mount points are compared as text, so a relative path or a trailing slash has to be
    // normalised first.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList mounts = MountTable::mountPointsUnder(absolute);
    // Checked before lstat(), which could hang on a mount that stopped answering.
    if (mounts.contains(absolute)) {
        result.mountsLeft << absolute;
    } else {
        const QByteArray encoded = QFile::encodeName(absolute);
        struct stat st {};
        if (::lstat(encoded.constData(), &st) != 0) {
            result.removed = errno == ENOENT;
            if (!result.removed)
                result.failed << absolute;
            return result;
        }
        // lstat() does not follow links, so a path that is itself a symbolic link ends here: the
        // link is unlinked and its target stays.
        if (!S_ISDIR(st.st_mode)) {
            result.removed = ::unlink(encoded.constData()) == 0 || errno == ENOENT;
            if (!result.removed)
                result.failed << absolute;
            return result;
        }
        // Walk under the resolved name, the one the mount table uses.
        const QString real = realPath(absolute);
        if (real.isEmpty()) {
            result.failed << absolute;
            return result;
        }
        // With /a/link pointing to /b, the path /a/link/x resolves to /b/x. The first list was
        // looked up under the unresolved name, so both the list and the check are repeated.
        if (real != absolute)
            mounts = MountTable::mountPointsUnder(real);
        if (mounts.contains(real)) {
            result.mountsLeft << real;
        } else {
            const int fd = ::open(QFile::encodeName(real).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat opened {};
            if (fd < 0 || ::fstat(fd, &opened) != 0) {
                if (fd >= 0)
                    ::close(fd);
                result.failed << real;
                return result;
            }
            if ((opened.st_mode & S_IRWXU) != S_IRWXU)
                ::fchmod(fd, opened.st_mode | S_IRWXU);
            // The device of the opened top folder becomes the reference that entries below are
            // compared with.
            Walk walk(QSet<QString>(mounts.cbegin(), mounts.cend()), opened.st_dev, result);
            const bool emptied = walk.empty(fd, real);
            ::close(fd);
            if (emptied) {
                result.removed = ::rmdir(QFile::encodeName(real).constData()) == 0 || errno == ENOENT;
                if (!result.removed)
                    result.failed << real;
            }
        }
    }
    for (const QString& mount : std::as_const(result.mountsLeft))
        qCWarning(lcRemove, "Not removing %s: a file system is mounted there", qPrintable(mount));
    return result;
}

}  // namespace corvane
