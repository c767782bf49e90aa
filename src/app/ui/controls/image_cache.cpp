#include "ui/controls/image_cache.h"

#include <QGuiApplication>
#include <QQuickWindow>

namespace corvane {

void ImageCache::clear() {
    // Qt Quick's public way to the pixmap cache: releasing a window's spare
    // resources also purges the decoded images no item holds (for all
    // windows), besides cached pipelines that are cheap to make again.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
            quick->releaseResources();
            return;
        }
    }
}

}  // namespace corvane
