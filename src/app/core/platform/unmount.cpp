/*
 * Detaches a mount by trying external tools in turn, from gentle to lazy. unmountCommands() only
 * lists the candidates; unmountNow() finds and runs them. Success is judged by the mount table
 * alone, so exit codes and tool output play no part.
 */
#include "core/platform/unmount.h"

#include "core/platform/mount_table.h"

#include <QProcess>
#include <QStandardPaths>

namespace corvane {

QList<UnmountCommand> unmountCommands(const QString& mountPoint) {
    return {
        {QStringLiteral("fusermount"), {QStringLiteral("-u"), mountPoint}},
        {QStringLiteral("fusermount3"), {QStringLiteral("-u"), mountPoint}},
        {QStringLiteral("fusermount"), {QStringLiteral("-u"), QStringLiteral("-z"), mountPoint}},
        {QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), mountPoint}},
        {QStringLiteral("umount"), {mountPoint}},
        {QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint}},
    };
}

namespace {

// The system's own unmount helpers first (fusermount is set-user-ID root):
// a tool folder of the user's choosing never supplies them.
QString toolPath(const QString& tool) {
    // findExecutable() with a folder list searches just those folders; PATH is consulted only when
    // they lack the tool.
    const QString system = QStandardPaths::findExecutable(
        tool, {QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return system.isEmpty() ? QStandardPaths::findExecutable(tool) : system;
}

}  // namespace

bool unmountNow(const QString& mountPoint, std::chrono::milliseconds limit) {
    const QList<UnmountCommand> commands = unmountCommands(mountPoint);
    for (const UnmountCommand& command : commands) {
        // Asked before each command, so a path that is not mounted runs nothing, and a success
        // stops the lazier forms from running.
        if (!MountTable::isMountPoint(mountPoint))
            return true;
        const QString program = toolPath(command.tool);
        // Systems often have only one of fusermount and fusermount3; the absent one is skipped.
        if (program.isEmpty())
            continue;
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, command.arguments);
        if (!process.waitForStarted(int(limit.count())))
            continue;
        // A helper can itself hang on a dead mount. It is killed and given a second to end before
        // the next form is tried.
        if (!process.waitForFinished(int(limit.count()))) {
            process.kill();
            process.waitForFinished(1000);
        }
    }
    // The loop checks before each command, so the effect of the last one is seen only here.
    return !MountTable::isMountPoint(mountPoint);
}

}  // namespace corvane
