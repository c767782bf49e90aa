/*
 * Carries calls from libmpv's threads and the render thread to the item's thread, while owning the
 * player handle. The callbacks end in notify(), which looks up the receiver by pointer and the
 * slot by name under one lock.
 */
#include "ui/controls/mpv_shared.h"

#include <QMetaObject>

#include <mpv/client.h>

namespace corvane {

MpvShared::MpvShared() : handle_(mpv_create()) {}

MpvShared::~MpvShared() {
    if (handle_) {
        mpv_set_wakeup_callback(handle_, nullptr, nullptr);
        mpv_terminate_destroy(handle_);
    }
}

void MpvShared::attach(QObject* receiver) {
    std::lock_guard guard(lock_);
    receiver_ = receiver;
}

void MpvShared::detach() {
    std::lock_guard guard(lock_);
    receiver_ = nullptr;
}

// The lock spans both the check and the post, so the receiver cannot detach in between. The slot
// itself runs later, outside the lock.
void MpvShared::notify(const char* method) {
    std::lock_guard guard(lock_);
    if (receiver_)
        QMetaObject::invokeMethod(receiver_, method, Qt::QueuedConnection);
}

void MpvShared::setRenderError(const QString& reason) {
    std::lock_guard guard(lock_);
    renderError_ = reason;
    // Posts directly because notify() would take the same non-recursive mutex again and deadlock.
    if (receiver_)
        QMetaObject::invokeMethod(receiver_, "renderFailed", Qt::QueuedConnection);
}

QString MpvShared::renderError() {
    std::lock_guard guard(lock_);
    return renderError_;
}

void MpvShared::onWakeup(void* context) {
    static_cast<MpvShared*>(context)->notify("drainEvents");
}

void MpvShared::onRenderUpdate(void* context) {
    static_cast<MpvShared*>(context)->notify("update");
}

}  // namespace corvane
