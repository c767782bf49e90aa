#pragma once

#include <QQuickFramebufferObject>

#include <memory>

struct mpv_render_context;

namespace corvane {

class MpvShared;

// Draws the shared player's video into the item's framebuffer object on the
// scene graph's render thread. The render context is made on first render
// (a GL context is current then) and freed in the destructor, on the same
// thread and before the player itself can be destroyed. It reports to the
// item through MpvShared: "renderReady" once the context exists,
// "renderFailed" when libmpv cannot make one, "frameRendered" after each
// drawn video frame.
class MpvRenderer : public QQuickFramebufferObject::Renderer {
public:
    explicit MpvRenderer(std::shared_ptr<MpvShared> shared);
    ~MpvRenderer() override;

    QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override;
    void render() override;

private:
    bool ensureContext();

    std::shared_ptr<MpvShared> shared_;
    mpv_render_context* context_ = nullptr;
    bool failed_ = false;
};

}  // namespace corvane
