#include "core/platform/folder_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace corvane {

namespace {

FolderOpener::Handler& currentHandler() {
    static FolderOpener::Handler instance;
    return instance;
}

}  // namespace

void FolderOpener::open(const QString& path) {
    if (path.isEmpty())
        return;
    if (currentHandler()) {
        currentHandler()(path);
        return;
    }
    // A local-file URL: the path is never read as a URL of another scheme.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void FolderOpener::setHandler(Handler handler) {
    currentHandler() = std::move(handler);
}

}  // namespace corvane
