#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

// The phone mounts this process holds, so that every way out of the program
// (a normal quit, SIGINT/SIGTERM/SIGHUP, the last owner going away) can
// unmount them, and the mounts an earlier run left behind (a crash, a kill).
//
// Layout: each process mounts under its own folder <root>/<pid>-<start>/
// (<start>: when the process started, in the system's clock ticks since
// boot), so a later run can tell a dead run's mounts from a living one's
// even when another process has taken the dead one's pid. Folders named by
// the pid alone (earlier versions) are judged by the pid.
class MountRegistry {
public:
    static void add(const QString& mountPoint);
    static void remove(const QString& mountPoint);
    static QStringList live();

    // Unmounts every live mount now, and any mount in this process's own
    // folder under Paths::mountsRoot(). Blocks (each unmount has a time
    // limit): for exit paths, after the tools were ended (an ifuse that still
    // runs may mount after this).
    static void unmountAllNow();

    // This process's own folder under root.
    static QString processDir(const QString& root);

    // Unmounts what earlier runs left: mounts under <root>/<pid>-<start>/ of
    // a process that no longer runs (their folders are removed too), and any
    // mount directly under legacyDir (where earlier versions mounted).
    // Blocks: run it on a worker. Answers the mount points it unmounted.
    static QStringList sweepStale(const QString& root, const QString& legacyDir);
};

}  // namespace corvane
