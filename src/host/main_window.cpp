#include "host/main_window.h"

#include "host/ptp_channel.h"
#include "host/ptp_session.h"

namespace corvane::host {

MainWindow::MainWindow(QObject* parent) : QObject(parent) {}

bool MainWindow::open(const StartApp& startApp) {
    registerPtpChannel(messenger_, PtpSession::shared(), this);
    return startApp(engine_, messenger_);
}

}  // namespace corvane::host
