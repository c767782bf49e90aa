/*
 * Runs posted tasks one after another on a private thread and hands functions back through the
 * application object's event loop. Both directions are queued, so posting returns before the
 * function has run.
 */
#include "host/camera/camera_worker.h"

#include <QCoreApplication>

namespace corvane::host {

CameraWorker::CameraWorker() : context_(new QObject) {
    thread_.setObjectName(QStringLiteral("camera"));
    context_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
}

CameraWorker::~CameraWorker() {
    // wait() blocks until the running task has returned, because thread_ must have ended before it
    // is destroyed.
    thread_.quit();
    thread_.wait();
}

void CameraWorker::post(std::function<void()> task) {
    QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

void CameraWorker::toMain(std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

}  // namespace corvane::host
