#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace corvane {

// How to unmount a FUSE mount (an ifuse mount point) on this platform, in the
// order to try: Debian 12's ifuse is FUSE 2 ("fusermount -u"), newer systems
// have "fusermount3 -u", and root can always "umount".
struct UnmountCommand {
    QString tool;
    QStringList arguments;
};

QList<UnmountCommand> unmountCommands(const QString& mountPoint);

}  // namespace corvane
