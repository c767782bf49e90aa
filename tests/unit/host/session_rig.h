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

// The UDID of the phone plug() makes, and its USB serial (the UDID without
// the dash).
inline constexpr const char* kUdid = "00008030-001A2B3C4D5E802E";
inline constexpr const char* kPhone = "00008030001A2B3C4D5E802E";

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
    FakeCamera* plug(const QStringList& files, const QString& name = QStringLiteral("Apple iPhone"),
                     const QString& serial = QString::fromLatin1(kPhone)) {
        session->start();
        auto* camera = new FakeCamera(name, serial);
        camera->setFileNames(files);
        browser->addDevice(camera);
        VirtualHostClock::drain();
        return camera;
    }

    // Plugs in a camera and lets its catalogue complete.
    FakeCamera* plugReady(const QStringList& files, const QString& serial = QString::fromLatin1(kPhone)) {
        FakeCamera* camera = plug(files, QStringLiteral("Apple iPhone"), serial);
        camera->setPercent(100);
        clock.advance(std::chrono::seconds(3));
        return camera;
    }

    // Deletes names (no month, no size) on a phone, by default the one
    // plug() makes, and runs what is posted.
    void remove(const QStringList& names, PtpJob::Done done, const QString& udid = QString::fromLatin1(kUdid)) {
        QList<PtpRequest> files;
        for (const QString& n : names)
            files.append(PtpRequest{n, QString(), -1});
        session->deleteFiles(udid, files, std::move(done));
        VirtualHostClock::drain();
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
    QList<PtpNotDeleted> notDeleted;
    std::optional<QString> error;

    PtpJob::Done callback() {
        return [this](const PtpJobResult& r) {
            answered = true;
            deleted = r.deleted;
            notDeleted = r.notDeleted;
            error = r.error;
        };
    }
};

}  // namespace corvane::host::testing
