#include "core/platform/mount_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvane {

namespace {

bool atOrBelow(const QString& path, const QString& root) {
    if (root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == root || (path.startsWith(root) && path.at(root.size()) == QLatin1Char('/'));
}

}  // namespace

QString MountTable::_mountPointOf(const QByteArray& line) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 5)
        return {};
    // Spaces, tabs, line feeds and backslashes in paths are written as
    // three-digit octal escapes.
    const QByteArray& escaped = fields[4];
    QByteArray path;
    path.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\' && i + 3 < escaped.size()) {
            bool ok = false;
            const int code = escaped.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code > 0 && code < 256) {
                path.append(char(code));
                i += 3;
                continue;
            }
        }
        path.append(escaped[i]);
    }
    if (!path.startsWith('/'))
        return {};
    return QFile::decodeName(path);
}

QStringList MountTable::mountPoints() {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    QStringList points;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QString point = _mountPointOf(line);
        if (!point.isEmpty())
            points << point;
    }
    return points;
}

QStringList MountTable::mountPointsUnder(const QString& root) {
    const QString clean = QDir::cleanPath(root);
    // The table holds resolved paths: a root reached through a link (a
    // runtime or cache folder that is a link to another disk) is matched
    // by what it resolves to as well.
    const QString resolved = QFileInfo(clean).canonicalFilePath();
    QStringList under;
    const QStringList all = mountPoints();
    for (const QString& point : all)
        if ((atOrBelow(point, clean) || (!resolved.isEmpty() && atOrBelow(point, resolved))) && !under.contains(point))
            under << point;
    return under;
}

bool MountTable::isMountPoint(const QString& path) {
    const QStringList points = mountPoints();
    const QString clean = QDir::cleanPath(path);
    if (points.contains(clean))
        return true;
    // The table holds resolved paths; resolving the parent (never the path
    // itself, which may be a mount that hangs) covers a link above it.
    const QFileInfo info(clean);
    const QString parent = QFileInfo(info.path()).canonicalFilePath();
    return !parent.isEmpty() && points.contains(QDir(parent).filePath(info.fileName()));
}

}  // namespace corvane
