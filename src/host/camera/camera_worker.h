#pragma once

#include <QObject>
#include <QThread>

#include <functional>

namespace corvane::host {

// The one thread on which all blocking camera work runs (libgphoto2 is used
// from this thread only). Tasks run in the order they were posted.
class CameraWorker {
public:
    CameraWorker();
    ~CameraWorker();
    CameraWorker(const CameraWorker&) = delete;
    CameraWorker& operator=(const CameraWorker&) = delete;

    void post(std::function<void()> task);

    // Runs fn on the main thread's event loop (from any thread).
    static void toMain(std::function<void()> fn);

private:
    QThread thread_;
    QObject* context_;
};

}  // namespace corvane::host
