/*
 * Connects the camera session to the App's window: the channel is registered before the App
 * starts, and the session starts only once a first frame has been shown.
 */
#include "host/main_window.h"

#include "host/ptp_channel.h"
#include "host/ptp_session.h"

#include <QQuickWindow>

namespace corvane::host {

MainWindow::MainWindow(QObject* parent) : QObject(parent) {}

bool MainWindow::open(const StartApp& startApp) {
    registerPtpChannel(messenger_, PtpSession::shared(), this, SessionStart::byCaller);
    const bool opened = startApp(engine_, messenger_);
    startSessionAfterFirstFrame();
    return opened;
}

void MainWindow::startSessionAfterFirstFrame() {
    const QList<QObject*> roots = engine_.rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.constFirst());
    // Without a window no frame would ever arrive to trigger the start, so the session starts at
    // once.
    if (!window) {
        PtpSession::shared().start();
        return;
    }
    // frameSwapped comes from the render thread; the session starts on this
    // one.
    connect(
        window, &QQuickWindow::frameSwapped, this, [] { PtpSession::shared().start(); },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

}  // namespace corvane::host
