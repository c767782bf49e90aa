// The preview of videos: a real clip made with ffmpeg, served by the
// simulated phone through afcclient, played by libmpv into the window.
#include "video_fixture.h"

#include <QAccessible>
#include <QSGRendererInterface>
#include <QScopeGuard>

#include <atomic>
#include <cstdio>
#include <optional>

#include <unistd.h>

namespace corvane {
namespace {

// Names of this process's threads.
QStringList threadNames() {
    QStringList names;
    for (const QString& id : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(id));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    names.sort();
    return names;
}

// The share of the item's pixels in a grab of the window that are clearly
// not black.
double litShare(QQuickWindow* window, QQuickItem* item) {
    const QImage grab = window->grabWindow();
    const qreal dpr = grab.devicePixelRatio();
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRect pixels = QRectF(area.topLeft() * dpr, area.size() * dpr).toRect() & grab.rect();
    if (pixels.isEmpty())
        return 0;
    int lit = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); y += 2)
        for (int x = pixels.left(); x <= pixels.right(); x += 2)
            lit += qGray(grab.pixel(x, y)) > 40;
    return double(lit) / (double(pixels.width() / 2 + 1) * double(pixels.height() / 2 + 1));
}

// What the process (and the libraries in it) writes to its standard error
// while the capture lives; text() ends the capture.
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        if (file_)
            dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture() {
        restore();
        if (file_)
            std::fclose(file_);
    }
    std::string text() {
        restore();
        std::string out;
        if (!file_)
            return out;
        std::rewind(file_);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
            out.append(buffer, n);
        return out;
    }

private:
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_ = -1;
};

// Layout warnings while a clip plays (in Persian the controls' row once
// re-laid itself out without end, thousands of warnings a second).
std::atomic<int> polishWarnings{0};
void countPolishWarnings(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (message.contains(QLatin1String("polish()")))
        ++polishWarnings;
}

TEST_F(Video, AClipFromThePhonePlaysInTheWindow) {
    const QList<MediaItemPtr> items{clip(kClip)};
    open(items);
    polishWarnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countPolishWarnings);
    const auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        Localization::instance()->setLanguage("en");
    });
    Localization::instance()->setLanguage("fa");
    ASSERT_NE(show(kClip, {kClip}), nullptr);
    EXPECT_TRUE(part("videoLoading")->isVisible() || player()->property("loaded").toBool());
    ASSERT_TRUE(QTest::qWaitFor([this] { return playing(); }, 30000))
        << "error: " << player()->property("error").toString().toStdString();
    // It started at 0 and moves on by itself (the clip lasts 2 s).
    EXPECT_TRUE(QTest::qWaitFor([&] { return player()->property("position").toDouble() > 1.0; }, 20000));
    EXPECT_NEAR(player()->property("duration").toDouble(), 2.0, 0.1);
    EXPECT_FALSE(part("videoLoading")->isVisible());
    EXPECT_FALSE(part("videoError")->isVisible());
    EXPECT_GT(litShare(window_, qobject_cast<QQuickItem*>(player())), 0.5);
    EXPECT_EQ(polishWarnings, 0);
    // The controls read left to right in Persian too.
    EXPECT_LT(qobject_cast<QQuickItem*>(part("videoPlayPause"))->mapToScene({0, 0}).x(),
              qobject_cast<QQuickItem*>(part("videoMute"))->mapToScene({0, 0}).x());
}

// Each case opens a clip the phone cannot deliver.
TEST_F(Video, AClipThePhoneCannotDeliverShowsTheFailure) {
    struct Case {
        const char* name;
        QString path;
        const char* knob;
        const char* value;
    };
    const Case cases[] = {
        {"a file the phone does not have", "/DCIM/100APPLE/IMG_0404.MOV", nullptr, nullptr},
        {"the phone was unplugged", kClip, "attached", "0"},
        {"the phone is unplugged while the clip downloads", kClip, "unplug_after_bytes", "20000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sim_->set(udid_, "bytes", "0"));
        if (c.knob)
            ASSERT_TRUE(sim_->set(udid_, c.knob, c.value));
        const QList<MediaItemPtr> items{clip(c.path)};
        open(items);
        ASSERT_NE(show(c.path, {c.path}), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([this] { return part("videoError") && part("videoError")->isVisible(); }, 30000));
        EXPECT_EQ(part("videoError")->property("text").toString(),
                  Localization::instance()->translate("gallery.video_failed"));
        EXPECT_FALSE(part("videoLoading")->isVisible());
        // A screen reader hears the failure too.
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(part("videoPreview"));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->text(QAccessible::Name), Localization::instance()->translate("gallery.video_failed"));
        closePreview();
        sim_->set(udid_, "unplug_after_bytes", "-1");
        sim_->set(udid_, "attached", "1");
    }
}

// Closing while the clip plays, and closing while it is still downloading,
// leave none of the player's threads behind.
TEST_F(Video, ClosingLeavesNoPlayerThreadBehind) {
    const QList<MediaItemPtr> items{clip(kClip)};
    open(items);
    const QStringList before = threadNames();

    ASSERT_NE(show(kClip, {kClip}), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return playing(); }, 30000));
    QStringList added = threadNames();
    for (const QString& name : before)
        added.removeOne(name);
    added.removeAll("Thread (pooled)");
    // Mesa's shader cache writer ("<program>:disk$N") stays with the GL context.
    added.erase(std::remove_if(added.begin(), added.end(), [](const QString& name) { return name.contains("disk$"); }),
                added.end());
    ASSERT_FALSE(added.isEmpty()) << "the player runs threads of its own";
    closePreview();
    const auto leftOver = [&] {
        QStringList now = threadNames();
        QStringList left;
        for (const QString& name : added)
            if (now.removeOne(name) && !before.contains(name))
                left << name;
        return left;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return leftOver().isEmpty(); }, 5000)) << leftOver().join(", ").toStdString();

    // The second time the clip is in the cache: close at once, as it loads.
    ASSERT_NE(show(kClip, {kClip}), nullptr);
    closePreview();
    EXPECT_TRUE(QTest::qWaitFor([&] { return leftOver().isEmpty(); }, 5000)) << leftOver().join(", ").toStdString();
}

// The hardware setting is read when a view is made: turning it on or off
// changes the next clip, not the one playing.
// Neither player probes what the computer lacks: every video once wrote
// "Cannot load libcuda.so.1" (mpv loading its CUDA interop, hardware
// decoding on or off) where NVIDIA's driver is missing.
TEST_F(Video, TheHardwareSettingReachesTheNextPlayer) {
    const QList<MediaItemPtr> items{clip(kClip), clip(kSecondClip)};
    open(items);
    setHardware(true);
    std::optional<StderrCapture> log(std::in_place);
    ASSERT_NE(show(kClip, {kClip, kSecondClip}), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return player() && player()->property("frameShown").toBool(); }, 30000));
    QObject* first = player();
    EXPECT_EQ(first->property("hwdec").toString(), "auto-safe");

    setHardware(false);
    settle();
    EXPECT_EQ(first->property("hwdec").toString(), "auto-safe");
    key(Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player() && player() != first; }, 5000));
    EXPECT_EQ(player()->property("hwdec").toString(), "no");
    ASSERT_TRUE(QTest::qWaitFor([this] { return player()->property("frameShown").toBool(); }, 30000));
    const std::string written = log->text();
    log.reset();
    EXPECT_EQ(written.find("libcuda"), std::string::npos) << written;
}

// Without OpenGL (the software scene graph) the view says why it cannot
// play rather than showing nothing.
class VideoWithoutOpenGl : public Video {
protected:
    void SetUp() override {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        Video::SetUp();
        if (!HasFatalFailure() && window_->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
            GTEST_SKIP() << "this process set up its scene graph earlier; run the test on its own (ctest does)";
    }
    void TearDown() override {
        Video::TearDown();
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }
};

TEST_F(VideoWithoutOpenGl, ShowsMpvsReason) {
    const QList<MediaItemPtr> items{clip(kClip)};
    open(items);
    ASSERT_NE(show(kClip, {kClip}), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return part("videoError") && part("videoError")->isVisible(); }, 30000));
    EXPECT_TRUE(part("videoError")->property("text").toString().startsWith("mpv: "))
        << part("videoError")->property("text").toString().toStdString();
}

}  // namespace
}  // namespace corvane
