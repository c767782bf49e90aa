#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

namespace corvane {

// How to unmount a FUSE mount (an ifuse mount point) on this platform, in the
// order to try: Debian 12's ifuse is FUSE 2 ("fusermount -u"), newer systems
// have "fusermount3 -u". When the mount is busy (a call hangs in it) the lazy
// forms detach it at once, so nothing can reach it by its path any more.
// "umount" (root only) comes last: it looks at the path first, which hangs
// on a mount that stopped answering.
struct UnmountCommand {
    QString tool;
    QStringList arguments;
};

QList<UnmountCommand> unmountCommands(const QString& mountPoint);

// Runs the unmount commands one after another (each within `limit`, killed
// on overrun) until the kernel's mount table no longer lists the mount
// point. Blocks: for exit paths and worker threads only. True when it is no
// longer mounted.
bool unmountNow(const QString& mountPoint, std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace corvane
