#include "core/platform/mount_registry.h"

#include "core/platform/mount_table.h"
#include "core/platform/paths.h"
#include "core/platform/remove_tree.h"
#include "core/platform/unmount.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcMounts, "corvane.mounts")

QMutex& lock() {
    static QMutex mutex;
    return mutex;
}

QStringList& mounts() {
    static QStringList list;
    return list;
}

bool processRuns(qint64 pid) {
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// When the process started, in clock ticks since boot (the 22nd field of
// /proc/<pid>/stat); empty when it cannot be read.
QString startTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The command name (2nd field) may hold spaces and brackets: count the
    // fields after its closing bracket.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    constexpr int kStartField = 22 - 3;  // the fields after the name start at the 3rd
    return fields.size() > kStartField ? QString::fromLatin1(fields[kStartField]) : QString();
}

// The name of this process's own folder: "<pid>-<start>", or the pid alone
// where the start cannot be read.
QString ownFolderName() {
    static const QString name = [] {
        const qint64 pid = QCoreApplication::applicationPid();
        const QString start = startTicks(pid);
        return start.isEmpty() ? QString::number(pid) : QStringLiteral("%1-%2").arg(pid).arg(start);
    }();
    return name;
}

// A process folder's owner no longer runs: no process has its pid, or the
// one that has it started at another time than the folder names. Never this
// process's own; a name that is not a process folder is never stale.
bool ownerGone(const QString& folder) {
    if (folder == ownFolderName())
        return false;
    const QString pidText = folder.section(QLatin1Char('-'), 0, 0);
    const QString start = folder.section(QLatin1Char('-'), 1);
    bool numeric = false;
    const qint64 pid = pidText.toLongLong(&numeric);
    if (!numeric || pid <= 0 || pid == QCoreApplication::applicationPid())
        return false;
    if (!processRuns(pid))
        return true;
    if (start.isEmpty())
        return false;  // an earlier version's folder: the pid is all there is
    const QString now = startTicks(pid);
    return !now.isEmpty() && now != start;
}

// The first path component below root, or empty when path is not below it.
QString firstBelow(const QString& path, const QString& root) {
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return {};
    return path.mid(prefix.size()).section(QLatin1Char('/'), 0, 0);
}

// The same below a root or below what the root resolves to: the mount
// table holds resolved paths, and a runtime or cache folder may be a link.
QString firstBelowEither(const QString& path, const QString& root, const QString& resolvedRoot) {
    const QString found = firstBelow(path, root);
    if (!found.isEmpty() || resolvedRoot.isEmpty())
        return found;
    return firstBelow(path, resolvedRoot);
}

}  // namespace

void MountRegistry::add(const QString& mountPoint) {
    QMutexLocker locker(&lock());
    if (!mounts().contains(mountPoint))
        mounts().append(mountPoint);
}

void MountRegistry::remove(const QString& mountPoint) {
    QMutexLocker locker(&lock());
    mounts().removeAll(mountPoint);
}

QStringList MountRegistry::live() {
    QMutexLocker locker(&lock());
    return mounts();
}

void MountRegistry::unmountAllNow() {
    QStringList points = live();
    // Also whatever is mounted in this process's own folder without having
    // been registered: an ifuse stopped half-way may leave its mount.
    const QStringList own = MountTable::mountPointsUnder(processDir(Paths::mountsRoot()));
    for (const QString& point : own)
        if (!points.contains(point))
            points << point;
    for (const QString& point : points) {
        if (unmountNow(point))
            remove(point);
        else
            qCWarning(lcMounts, "Could not unmount %s", qPrintable(point));
    }
}

QString MountRegistry::processDir(const QString& root) {
    return QDir(root).filePath(ownFolderName());
}

QStringList MountRegistry::sweepStale(const QString& root, const QString& legacyDir) {
    const QString cleanRoot = QDir::cleanPath(root);
    const QString cleanLegacy = QDir::cleanPath(legacyDir);
    const QString resolvedRoot = QFileInfo(cleanRoot).canonicalFilePath();
    const QString resolvedLegacy = legacyDir.isEmpty() ? QString() : QFileInfo(cleanLegacy).canonicalFilePath();
    QStringList unmounted;
    const QStringList points = MountTable::mountPoints();
    for (const QString& point : points) {
        bool stale = false;
        if (!legacyDir.isEmpty() && !firstBelowEither(point, cleanLegacy, resolvedLegacy).isEmpty()) {
            stale = true;
        } else if (const QString owner = firstBelowEither(point, cleanRoot, resolvedRoot); !owner.isEmpty()) {
            stale = ownerGone(owner);
        }
        if (!stale)
            continue;
        if (unmountNow(point)) {
            unmounted << point;
            qCInfo(lcMounts, "Unmounted %s, left by an earlier run", qPrintable(point));
        } else {
            qCWarning(lcMounts, "Could not unmount %s, left by an earlier run", qPrintable(point));
        }
    }
    // The dead runs' folders (never entering a mount that stayed).
    const QStringList owners = QDir(cleanRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& owner : owners)
        if (ownerGone(owner))
            removeTree(QDir(cleanRoot).filePath(owner));
    return unmounted;
}

}  // namespace corvane
