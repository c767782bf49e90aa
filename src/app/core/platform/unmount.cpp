#include "core/platform/unmount.h"

namespace corvane {

QList<UnmountCommand> unmountCommands(const QString& mountPoint) {
    return {
        {QStringLiteral("fusermount"), {QStringLiteral("-u"), mountPoint}},
        {QStringLiteral("fusermount3"), {QStringLiteral("-u"), mountPoint}},
        {QStringLiteral("umount"), {mountPoint}},
    };
}

}  // namespace corvane
