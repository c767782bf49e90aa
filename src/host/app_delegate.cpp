#include "host/app_delegate.h"

#include <QGuiApplication>

namespace corvane::host {

void AppDelegate::install(QGuiApplication& app) {
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Corvane"));
    // The desktop entry's name: Wayland compositors and docks match the
    // window to the entry and its icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral(CORVANE_APP_ID));
    app.setQuitOnLastWindowClosed(terminatesAfterLastWindowClosed());
}

}  // namespace corvane::host
