#pragma once

#include "host/camera/fake_browser.h"
#include "host/camera/fake_camera.h"
#include "host/ptp_log.h"
#include "host/ptp_session.h"
#include "host/virtual_host_clock.h"

#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace corvane::host::testing {

// A session over a fake browser in virtual time, with every log line kept.
struct SessionRig {
    VirtualHostClock clock;
    FakeBrowser* browser = nullptr;
    std::unique_ptr<PtpSession> session;
    QStringList log;

    SessionRig() {
        setPtpLogSink([this](const QString& line) { log.append(line); });
        session = std::make_unique<PtpSession>([this]() {
            auto b = std::make_unique<FakeBrowser>();
            browser = b.get();
            return b;
        });
    }
    ~SessionRig() {
        session.reset();
        setPtpLogSink({});
    }

    // Starts the session and plugs in an unlocked camera with these files.
    FakeCamera* plug(const QStringList& files, const QString& name = QStringLiteral("Apple iPhone")) {
        session->start();
        auto* camera = new FakeCamera(name);
        camera->setFileNames(files);
        browser->addDevice(camera);
        VirtualHostClock::drain();
        return camera;
    }

    // Plugs in a camera and lets its catalogue complete.
    FakeCamera* plugReady(const QStringList& files) {
        FakeCamera* camera = plug(files);
        camera->setPercent(100);
        clock.advance(std::chrono::seconds(3));
        return camera;
    }

    int count(const QString& line) const { return static_cast<int>(log.count(line)); }
    bool logged(const QString& prefix) const {
        for (const QString& l : log)
            if (l.startsWith(prefix))
                return true;
        return false;
    }
};

// The answer of one delete job.
struct Answer {
    bool answered = false;
    QStringList deleted;
    std::optional<QString> error;

    PtpJob::Done callback() {
        return [this](const QStringList& d, const std::optional<QString>& e) {
            answered = true;
            deleted = d;
            error = e;
        };
    }
};

}  // namespace corvane::host::testing
