#include "ui/controls/mpv_player.h"

#include "ui/controls/mpv_renderer.h"
#include "ui/controls/mpv_shared.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

#include <mpv/client.h>

#include <dlfcn.h>

namespace corvane {
namespace {

enum Observed : uint64_t { kTimePos = 1, kDuration, kPause, kMute };

// Whether NVIDIA's CUDA driver library is installed, looked up as mpv's
// loader looks it up (that name, through the dynamic linker). Asked once: a
// miss is a look-up in the linker's cache; a hit loads the library that mpv
// loads for its first video anyway, and it stays loaded.
bool cudaDriverPresent() {
    static const bool present = dlopen("libcuda.so.1", RTLD_LAZY | RTLD_LOCAL) != nullptr;
    return present;
}

// Which of mpv's OpenGL interops for hardware-decoded frames to load. For a
// render context libmpv loads them all ("auto"), whether or not hardware
// decoding is on, and its CUDA interop writes "Cannot load libcuda.so.1"
// straight to stderr for every video on a computer without NVIDIA's driver.
// So: none with hardware decoding off; all where the CUDA driver is
// installed; else VA-API's alone (Intel, AMD, NVIDIA through a VA-API
// driver), which is where auto-safe ends on such a PC. (The DRM-PRIME
// interop of some ARM boards is left out there: the option takes one name.)
const char* hwdecInterop(bool hardware) {
    if (!hardware)
        return "no";
    return cudaDriverPresent() ? "auto" : "vaapi";
}

}  // namespace

MpvPlayer::MpvPlayer(QQuickItem* parent) : QQuickFramebufferObject(parent) {
    setMirrorVertically(false);
}

MpvPlayer::~MpvPlayer() {
    if (!shared_)
        return;
    shared_->detach();
    // Asynchronous: stopping may need the render thread (which frees the
    // player later), and the UI thread must not wait for it.
    if (mpv_handle* h = shared_->handle()) {
        const char* stop[] = {"stop", nullptr};
        mpv_command_async(h, 0, stop);
    }
}

QQuickFramebufferObject::Renderer* MpvPlayer::createRenderer() const {
    return new MpvRenderer(shared_);
}

void MpvPlayer::componentComplete() {
    QQuickFramebufferObject::componentComplete();
    createPlayer();
}

void MpvPlayer::createPlayer() {
    shared_ = std::make_shared<MpvShared>();
    hwdec_ = hardwareDecoding_ ? QStringLiteral("auto-safe") : QStringLiteral("no");
    mpv_handle* h = shared_->handle();
    if (!h) {
        fail(QStringLiteral("mpv: ") + QString::fromUtf8(mpv_error_string(MPV_ERROR_NOMEM)));
        return;
    }
    mpv_set_option_string(h, "vo", "libmpv");
    mpv_set_option_string(h, "hwdec", hwdec_.toUtf8().constData());
    mpv_set_option_string(h, "gpu-hwdec-interop", hwdecInterop(hardwareDecoding_));
    mpv_set_option_string(h, "keep-open", "yes");
    mpv_set_option_string(h, "audio-fallback-to-null", "yes");
    mpv_set_option_string(h, "audio-client-name", "Corvane");
    mpv_set_option_string(h, "input-default-bindings", "no");
    mpv_set_option_string(h, "osc", "no");
    const int rc = mpv_initialize(h);
    if (rc < 0) {
        fail(QStringLiteral("mpv: ") + QString::fromUtf8(mpv_error_string(rc)));
        return;
    }
    // What mpv took, as the player's own record of the setting.
    if (char* taken = mpv_get_property_string(h, "hwdec")) {
        hwdec_ = QString::fromUtf8(taken);
        mpv_free(taken);
    }
    mpv_request_log_messages(h, "error");
    mpv_observe_property(h, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, kDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, kPause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(h, kMute, "mute", MPV_FORMAT_FLAG);
    shared_->attach(this);
    mpv_set_wakeup_callback(h, &MpvShared::onWakeup, shared_.get());
    Q_EMIT stateChanged();
    update();
}

void MpvPlayer::setSource(const QUrl& source) {
    if (source_ == source)
        return;
    source_ = source;
    loaded_ = false;
    frameShown_ = false;
    position_ = 0;
    duration_ = 0;
    Q_EMIT sourceChanged();
    Q_EMIT stateChanged();
    Q_EMIT positionChanged();
    load();
}

void MpvPlayer::load() {
    if (!ready_ || !shared_ || !shared_->handle() || !error_.isEmpty())
        return;
    mpv_handle* h = shared_->handle();
    if (source_.isEmpty()) {
        const char* stop[] = {"stop", nullptr};
        mpv_command_async(h, 0, stop);
        return;
    }
    const QByteArray file = source_.isLocalFile() ? source_.toLocalFile().toUtf8() : source_.toString().toUtf8();
    const char* command[] = {"loadfile", file.constData(), nullptr};
    mpv_command_async(h, 0, command);
}

void MpvPlayer::setHardwareDecoding(bool on) {
    if (hardwareDecoding_ == on)
        return;
    hardwareDecoding_ = on;
    Q_EMIT hardwareDecodingChanged();
}

void MpvPlayer::setPaused(bool paused) {
    if (!shared_ || !shared_->handle())
        return;
    int flag = paused ? 1 : 0;
    mpv_set_property_async(shared_->handle(), 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::setMuted(bool muted) {
    if (!shared_ || !shared_->handle())
        return;
    int flag = muted ? 1 : 0;
    mpv_set_property_async(shared_->handle(), 0, "mute", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::togglePause() {
    setPaused(!paused_);
}

void MpvPlayer::seek(double seconds) {
    if (!shared_ || !shared_->handle() || !loaded_)
        return;
    const QByteArray to = QByteArray::number(qMax(0.0, seconds), 'f', 3);
    const char* command[] = {"seek", to.constData(), "absolute", nullptr};
    mpv_command_async(shared_->handle(), 0, command);
}

QSGNode* MpvPlayer::updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) {
    // Runs on the render thread while the UI thread waits.
    QQuickWindow* w = window();
    if (!shared_ || !w || w->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL) {
        if (shared_ && w)
            QMetaObject::invokeMethod(this, "noOpenGl", Qt::QueuedConnection);
        delete node;
        return nullptr;
    }
    return QQuickFramebufferObject::updatePaintNode(node, data);
}

void MpvPlayer::noOpenGl() {
    if (error_.isEmpty())
        fail(QStringLiteral("mpv: ") + QString::fromUtf8(mpv_error_string(MPV_ERROR_UNSUPPORTED)) +
             QStringLiteral(" (no OpenGL)"));
}

void MpvPlayer::renderReady() {
    ready_ = true;
    load();
}

void MpvPlayer::renderFailed() {
    if (shared_)
        fail(shared_->renderError());
}

void MpvPlayer::frameRendered() {
    if (frameShown_ || !loaded_)
        return;
    frameShown_ = true;
    Q_EMIT stateChanged();
    Q_EMIT firstFrame();
}

void MpvPlayer::fail(const QString& reason) {
    if (error_ == reason)
        return;
    error_ = reason;
    Q_EMIT stateChanged();
}

void MpvPlayer::drainEvents() {
    if (!shared_ || !shared_->handle())
        return;
    for (;;) {
        mpv_event* event = mpv_wait_event(shared_->handle(), 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvPlayer::handleEvent(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        const bool has = property->data && property->format != MPV_FORMAT_NONE;
        switch (event.reply_userdata) {
        case kTimePos:
            position_ = has ? *static_cast<double*>(property->data) : 0;
            Q_EMIT positionChanged();
            return;
        case kDuration:
            duration_ = has ? *static_cast<double*>(property->data) : 0;
            break;
        case kPause:
            paused_ = has && *static_cast<int*>(property->data) != 0;
            break;
        case kMute:
            muted_ = has && *static_cast<int*>(property->data) != 0;
            break;
        default:
            return;
        }
        Q_EMIT stateChanged();
        return;
    }
    case MPV_EVENT_FILE_LOADED:
        loaded_ = true;
        lastLogError_.clear();
        Q_EMIT stateChanged();
        return;
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* message = static_cast<const mpv_event_log_message*>(event.data);
        lastLogError_ = QString::fromUtf8(message->text).trimmed();
        return;
    }
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            QString reason = QString::fromUtf8(mpv_error_string(end->error));
            if (!lastLogError_.isEmpty())
                reason = lastLogError_ + QStringLiteral(" (") + reason + QLatin1Char(')');
            fail(reason);
        }
        return;
    }
    default:
        return;
    }
}

}  // namespace corvane
