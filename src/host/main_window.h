#pragma once

#include "channel/binary_messenger.h"

#include <QObject>
#include <QQmlApplicationEngine>

#include <functional>

namespace corvane::host {

// The program's window: owns the engine and the messenger, installs the
// delete channel and then hands both to the App, which loads its screens
// into the window. The camera session starts looking for a camera as soon
// as that window has shown its first frame (at once when the App shows no
// window): finding the camera drivers loads some thirty libraries on the
// session's thread, and the dynamic loader lets one thread load at a time,
// so doing it while the window starts would hold up the window's own
// loading of its graphics and QML libraries.
class MainWindow : public QObject {
    Q_OBJECT
public:
    using StartApp = std::function<bool(QQmlApplicationEngine&, channel::BinaryMessenger&)>;

    explicit MainWindow(QObject* parent = nullptr);

    // Returns false when the App could not load its window.
    bool open(const StartApp& startApp);

    channel::BinaryMessenger& messenger() { return messenger_; }
    QQmlApplicationEngine& engine() { return engine_; }

private:
    void startSessionAfterFirstFrame();

    channel::BinaryMessenger messenger_;
    QQmlApplicationEngine engine_;
};

}  // namespace corvane::host
