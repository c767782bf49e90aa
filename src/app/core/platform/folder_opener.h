#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace corvane {

// Shows a folder in the desktop's file manager: `FolderOpener.open(path)`.
// On Linux the desktop's URL handler (xdg-open through QDesktopServices);
// a macOS build fills the same seam with `open`. Failures are ignored: the
// folder simply does not appear.
class FolderOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using Handler = std::function<void(const QString& path)>;

    using QObject::QObject;

    Q_INVOKABLE static void open(const QString& path);
    // The folder chooser speaks URLs: a local path and back.
    Q_INVOKABLE static QString localPath(const QUrl& url) { return url.toLocalFile(); }
    Q_INVOKABLE static QUrl urlOf(const QString& path) { return QUrl::fromLocalFile(path); }

    // Tests see the folders that would be opened instead of opening them;
    // an empty handler restores the desktop's.
    static void setHandler(Handler handler);
};

}  // namespace corvane
