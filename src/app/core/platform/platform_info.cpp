/*
 * Answers from compile-time checks; only a system that is neither macOS nor Linux is asked for its
 * name at run time.
 */
#include "core/platform/platform_info.h"

#include <QSysInfo>

namespace corvane {

QString PlatformInfo::name() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    return QSysInfo::productType();
#endif
}

bool PlatformInfo::isMac() {
#if defined(Q_OS_MACOS)
    return true;
#else
    return false;
#endif
}

}  // namespace corvane
