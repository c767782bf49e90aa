#include "host/app_delegate.h"

#include <QGuiApplication>

namespace corvane::host {

void AppDelegate::install(QGuiApplication& app) {
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Corvane"));
    app.setQuitOnLastWindowClosed(terminatesAfterLastWindowClosed());
}

}  // namespace corvane::host
