/*
 * Lets libmpv draw video into a Qt Quick framebuffer through OpenGL. The scene graph calls
 * render(), which goes through ensureContext() to create the libmpv context once, then hands the
 * current framebuffer to libmpv as its target. Outcomes travel back as slot names posted through
 * the shared object, so nothing here touches the item directly.
 */
#include "ui/controls/mpv_renderer.h"

#include "ui/controls/mpv_shared.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>

#include <mpv/client.h>
#include <mpv/render_gl.h>

namespace corvane {
namespace {

void* glProcAddress(void*, const char* name) {
    QOpenGLContext* gl = QOpenGLContext::currentContext();
    return gl ? reinterpret_cast<void*>(gl->getProcAddress(name)) : nullptr;
}

}  // namespace

MpvRenderer::MpvRenderer(std::shared_ptr<MpvShared> shared) : shared_(std::move(shared)) {}

MpvRenderer::~MpvRenderer() {
    if (context_) {
        // The callback is cleared first so that libmpv cannot call into the shared object during
        // teardown. shared_ is released only after this body, so the player still exists while its
        // context is freed.
        mpv_render_context_set_update_callback(context_, nullptr, nullptr);
        mpv_render_context_free(context_);
    }
}

QOpenGLFramebufferObject* MpvRenderer::createFramebufferObject(const QSize& size) {
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
    return new QOpenGLFramebufferObject(size, format);
}

// The first call settles the outcome: later calls return the stored result, so a failure is
// reported once and not retried on the next frame.
bool MpvRenderer::ensureContext() {
    if (context_ || failed_)
        return context_ != nullptr;
    if (!shared_->handle()) {
        failed_ = true;
        shared_->setRenderError(QStringLiteral("mpv: ") + QString::fromUtf8(mpv_error_string(MPV_ERROR_UNINITIALIZED)));
        return false;
    }
    mpv_opengl_init_params gl{glProcAddress, nullptr};
    char api[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, api},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const int rc = mpv_render_context_create(&context_, shared_->handle(), params);
    if (rc < 0) {
        context_ = nullptr;
        failed_ = true;
        shared_->setRenderError(QStringLiteral("mpv: ") + QString::fromUtf8(mpv_error_string(rc)));
        return false;
    }
    mpv_render_context_set_update_callback(context_, &MpvShared::onRenderUpdate, shared_.get());
    shared_->notify("renderReady");
    return true;
}

void MpvRenderer::render() {
    if (!ensureContext())
        return;
    // Must precede the render call. The flags tell a new video frame from a repaint for another
    // reason, such as a resize, which redraws without posting frameRendered.
    const uint64_t flags = mpv_render_context_update(context_);
    QOpenGLFramebufferObject* fbo = framebufferObject();
    mpv_opengl_fbo target{static_cast<int>(fbo->handle()), fbo->width(), fbo->height(), 0};
    int flipY = 0;
    // The scene graph keeps the pace; the render thread never sleeps in mpv.
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(context_, params);
    // libmpv leaves GL state changed, which would upset the scene graph's own drawing afterwards.
    QQuickOpenGLUtils::resetOpenGLState();
    if (flags & MPV_RENDER_UPDATE_FRAME)
        shared_->notify("frameRendered");
}

}  // namespace corvane
