#pragma once

#include <QObject>
#include <QString>

#include <mutex>

struct mpv_handle;

namespace corvane {

// One libmpv player shared by the video item (UI thread) and its renderer
// (scene graph render thread). It owns the mpv_handle and frees it with
// mpv_terminate_destroy when the last owner lets go; the renderer frees its
// render context before it lets go, as libmpv requires.
//
// libmpv calls back from its own threads (new events, new frames). Those
// callbacks go through `notify()`, which posts a queued call to the current
// receiver under a lock; `detach()` clears the receiver under the same lock,
// so once the item has detached no callback reaches it, and calls already
// posted are dropped with the item's pending events.
class MpvShared {
public:
    // Creates the handle (not yet initialised); null handle() when mpv cannot.
    MpvShared();
    ~MpvShared();
    MpvShared(const MpvShared&) = delete;
    MpvShared& operator=(const MpvShared&) = delete;

    mpv_handle* handle() const { return handle_; }

    void attach(QObject* receiver);
    void detach();
    // Queues receiver->method() on the receiver's thread, if there is one.
    void notify(const char* method);

    // Why the renderer could not make its render context (set on the
    // render thread, read by the item after "renderFailed").
    void setRenderError(const QString& reason);
    QString renderError();

    // libmpv callbacks: `context` is an MpvShared.
    static void onWakeup(void* context);
    static void onRenderUpdate(void* context);

private:
    mpv_handle* handle_ = nullptr;
    std::mutex lock_;
    QObject* receiver_ = nullptr;
    QString renderError_;
};

}  // namespace corvane
