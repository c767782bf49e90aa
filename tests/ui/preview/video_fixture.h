/*
 * Puts the preview dialog over a simulated phone with real video files, so playback runs through
 * an actual AFC backend instead of the in-memory one. The phone and its clips are made once per
 * suite and shared; each test then builds its own backend and hands it to the thumbnail service,
 * after the base SetUp has prepared the window.
 */
#pragma once

#include "preview_fixture.h"

#include "providers/settings_provider.h"
#include "services/binary_locator.h"
#include "services/process_runner.h"
#include "sim_runner.h"
#include "support/wait_for.h"

#include <QDir>

namespace corvane {

// Both paths must match the files SetUpTestSuite writes under the phone's media folder.
const QString kClip = QStringLiteral("/DCIM/100APPLE/IMG_9001.MOV");
const QString kSecondClip = QStringLiteral("/DCIM/100APPLE/IMG_9002.MOV");

// The preview over the simulated phone: one phone per test program holding
// two 2-second H.264 clips in QuickTime files; each test has its own
// thumbnail cache.
class Video : public PreviewFixture {
protected:
    static void SetUpTestSuite() {
        sim_ = new simtest::SimRoot();
        udid_ = sim_->make({"--photos", "1", "--no-db", "--seed", "4"});
        ASSERT_FALSE(udid_.isEmpty());
        const QString folder = sim_->media(udid_) + "/DCIM/100APPLE";
        ASSERT_TRUE(QDir().mkpath(folder));
        const simtest::ToolRun ffmpeg = simtest::runProgram(
            "/usr/bin/ffmpeg",
            {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-t", "2", "-c:v", "libx264",
             "-pix_fmt", "yuv420p", "-f", "mov", "-y", folder + "/IMG_9001.MOV"},
            QProcessEnvironment::systemEnvironment(), 60000);
        ASSERT_EQ(ffmpeg.exitCode, 0) << ffmpeg.err.toStdString();
        ASSERT_TRUE(QFile::copy(folder + "/IMG_9001.MOV", folder + "/IMG_9002.MOV"));
    }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }

    void SetUp() override {
        // Set before the base SetUp and the backend's creation, so both run with it in place.
        env_.set("PHONE_SIM_DIR", QFile::encodeName(sim_->root()));
        PreviewFixture::SetUp();
        if (HasFatalFailure())
            return;
        backend_ = AfcBackend::create(&runner_, udid_);
        ASSERT_TRUE(backend_);
        useService(backend_.get());
    }
    void TearDown() override {
        // The base goes first: it closes the dialog and drops the service, which holds a plain
        // pointer to backend_.
        PreviewFixture::TearDown();
        backend_.reset();
        // The phone outlives the test, so it is left attached for the next one.
        sim_->set(udid_, "attached", "1");
    }

    static MediaItemPtr clip(const QString& path) {
        auto it = item(path, MediaType::video);
        it->duration = 2;
        return it;
    }
    QObject* player() const { return part("videoPlayer"); }
    bool playing() const {
        QObject* p = player();
        // A position past 0.3 shows that the clip advances beyond its first frame.
        return p && p->property("frameShown").toBool() && p->property("position").toDouble() > 0.3;
    }
    void setHardware(bool on) { test::waitFor(SettingsProvider::instance()->setVideoHardwareAcceleration(on)); }

    static inline simtest::SimRoot* sim_ = nullptr;
    static inline QString udid_;
    BinaryLocator locator_{sim_->bin()};
    // Keeps a pointer to locator_, as backend_ gets one to runner_, so the order of declaration
    // matters.
    ProcessRunner runner_{&locator_};
    std::unique_ptr<AfcBackend> backend_;
};

}  // namespace corvane
