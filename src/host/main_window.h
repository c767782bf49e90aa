#pragma once

#include "channel/binary_messenger.h"

#include <QObject>
#include <QQmlApplicationEngine>

#include <functional>

namespace corvane::host {

// The program's window: owns the engine and the messenger, installs the
// delete channel (which starts the camera session) and then hands both to
// the App, which loads its screens into the window.
class MainWindow : public QObject {
    Q_OBJECT
public:
    using StartApp = std::function<bool(QQmlApplicationEngine&, channel::BinaryMessenger&)>;

    explicit MainWindow(QObject* parent = nullptr);

    // Returns false when the App could not load its window.
    bool open(const StartApp& startApp);

    channel::BinaryMessenger& messenger() { return messenger_; }

private:
    channel::BinaryMessenger messenger_;
    QQmlApplicationEngine engine_;
};

}  // namespace corvane::host
