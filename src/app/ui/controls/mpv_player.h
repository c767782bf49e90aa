#pragma once

#include <QQuickFramebufferObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

struct mpv_event;

namespace corvane {

class MpvShared;

// A video player over libmpv's render API, drawn into the scene graph with
// OpenGL. One player (mpv_handle) per item, made when the item is complete:
// `hardwareDecoding` is read then ("auto-safe" or "no") and later changes
// apply to the next item only. A file given in `source` starts playing as
// soon as the render context exists.
//
// libmpv's events reach the item on the UI thread. Destroying the item stops
// playback at once; the render context is freed on the render thread with
// the scene graph node, and the player with the last of the two.
//
// Without OpenGL (the software scene graph) or when libmpv cannot make a
// render context, `error` holds the reason and nothing is played. A file
// that cannot be played also ends in `error`.
class MpvPlayer : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool hardwareDecoding READ hardwareDecoding WRITE setHardwareDecoding NOTIFY
                   hardwareDecodingChanged)
    Q_PROPERTY(QString hwdec READ hwdec NOTIFY stateChanged)
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY stateChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY stateChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY stateChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
    Q_PROPERTY(bool frameShown READ frameShown NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)

public:
    explicit MpvPlayer(QQuickItem* parent = nullptr);
    ~MpvPlayer() override;

    Renderer* createRenderer() const override;

    QUrl source() const { return source_; }
    void setSource(const QUrl& source);
    bool hardwareDecoding() const { return hardwareDecoding_; }
    void setHardwareDecoding(bool on);
    // The hwdec value the player was made with; empty before.
    QString hwdec() const { return hwdec_; }
    bool paused() const { return paused_; }
    void setPaused(bool paused);
    bool muted() const { return muted_; }
    void setMuted(bool muted);
    double position() const { return position_; }
    double duration() const { return duration_; }
    bool loaded() const { return loaded_; }
    // A video frame of the current file has been drawn.
    bool frameShown() const { return frameShown_; }
    QString error() const { return error_; }

    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void seek(double seconds);

    void componentComplete() override;

Q_SIGNALS:
    void sourceChanged();
    void hardwareDecodingChanged();
    void stateChanged();
    void positionChanged();
    // The first video frame of the current file has been drawn.
    void firstFrame();

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

private Q_SLOTS:
    void drainEvents();
    void renderReady();
    void renderFailed();
    void frameRendered();
    void noOpenGl();

private:
    void createPlayer();
    void handleEvent(const mpv_event& event);
    void load();
    void fail(const QString& reason);

    std::shared_ptr<MpvShared> shared_;
    QUrl source_;
    bool hardwareDecoding_ = false;
    QString hwdec_;
    bool ready_ = false;  // the render context exists
    bool paused_ = false;
    bool muted_ = false;
    double position_ = 0;
    double duration_ = 0;
    bool loaded_ = false;
    bool frameShown_ = false;
    QString error_;
    QString lastLogError_;
};

}  // namespace corvane
