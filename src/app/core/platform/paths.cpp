/*
 * Works out each folder anew on every call and keeps no state. mountsRoot() holds the one
 * decision: it takes the runtime folder only after checking it on disk, and otherwise falls back
 * to cacheMountsRoot(), which builds on cacheDir().
 */
#include "core/platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

QString Paths::dataDir() {
    // cleanPath() folds the ".." as text: /opt/x/bin becomes /opt/x/share/corvane.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/corvane"));
}

QString Paths::supportDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString Paths::cacheDir() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QString Paths::downloadsDir() {
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QString Paths::picturesDir() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

QString Paths::mountsRoot() {
    // Only a runtime folder that is really the user's own: a folder owned by
    // this user that nobody else may enter.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    // A relative value is refused, as it would depend on the working directory. The mask 077
    // covers group and others: mode 0700 passes, 0750 leaves 050 and fails.
    if (!runtime.isEmpty() && runtime.startsWith('/') && ::stat(runtime.constData(), &st) == 0 &&
        S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
        return QDir(QFile::decodeName(runtime)).filePath(QStringLiteral("corvane"));
    return cacheMountsRoot();
}

QString Paths::cacheMountsRoot() {
    return QDir(cacheDir()).filePath(QStringLiteral("mounts"));
}

}  // namespace corvane
