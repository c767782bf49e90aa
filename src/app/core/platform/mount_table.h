#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

// The mount points this process sees, read from the kernel's mount table
// (/proc/self/mountinfo). Reading it never touches the mounted file systems,
// so it is safe while a FUSE mount hangs.
class MountTable {
public:
    // Every mount point, as absolute paths.
    static QStringList mountPoints();
    // The mount points at `root` or below it (root an absolute, clean path).
    static QStringList mountPointsUnder(const QString& root);
    static bool isMountPoint(const QString& path);

    // One line's mount point (its fifth field, octal escapes decoded), or
    // empty when the line is not a mount line.
    static QString _mountPointOf(const QByteArray& line);
};

}  // namespace corvane
