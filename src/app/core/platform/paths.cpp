#include "core/platform/paths.h"

#include <QStandardPaths>

namespace corvane {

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

}  // namespace corvane
