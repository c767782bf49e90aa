/*
 * Follows the session through the life of a camera: browsing, binding a phone by its serial,
 * opening it with retries, waiting for its catalogue, and answering queued deletes when the phone
 * is locked, busy, absent or unplugged. Most tests use the rig's fake browser and fake cameras and
 * advance a virtual clock, so minutes of waiting take no real time. One test puts the real
 * GphotoBrowser in front of the session, with fake cameras from its factory, and another checks
 * how libgphoto2 result codes become reasons.
 */
#include "host/camera/gphoto_browser.h"
#include "host/camera/gphoto_store.h"
#include "session_rig.h"

#include <gphoto2/gphoto2.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace corvane::host;
using namespace corvane::host::testing;

TEST(PtpSession, StartsBrowsingOnceAndReportsAMissingCameraAfterTenSeconds) {
    SessionRig rig;
    rig.session->start();
    // The second start changes nothing: the log below still holds one pair of lines.
    rig.session->start();
    EXPECT_TRUE(rig.browser->started());
    EXPECT_EQ(rig.browser->browsedDeviceTypeMask(), 257u);
    EXPECT_EQ(rig.log, (QStringList{"browse mask set directly", "browsing for cameras"}));
    rig.clock.advance(10s);
    EXPECT_EQ(rig.log.last(), QStringLiteral("still no camera after 10s (browser sees 0 device(s))"));
}

// Two phones with the same names: each request acts only on the camera of
// the phone it names; a phone that is not attached gets nothing deleted.
TEST(PtpSession, EveryPhoneIsKnownByItsSerialAndDeletesGoOnlyToIt) {
    SessionRig rig;
    FakeCamera* a = rig.plugReady({"IMG_0001.HEIC"}, "AAAA0001");
    // Both phones hold the same file name, so a delete sent to the wrong one would show up in its
    // request list.
    FakeCamera* b = rig.plugReady({"IMG_0001.HEIC"}, "BBBB0002");
    a->setAutoDelete(true);
    b->setAutoDelete(true);
    EXPECT_EQ(rig.session->cameraCount(), 2);
    // Serials are compared without regard to case and dashes: "bbbb-0002" finds the camera plugged
    // in as "BBBB0002".
    EXPECT_EQ(rig.session->camera("bbbb-0002"), b);

    Answer onB;
    rig.remove({"IMG_0001.HEIC"}, onB.callback(), "BBBB-0002");
    EXPECT_EQ(onB.deleted, QStringList{"IMG_0001.HEIC"});
    EXPECT_TRUE(a->deleteRequests().isEmpty());
    EXPECT_EQ(b->deleteRequests().size(), 1);

    Answer absent;
    rig.remove({"IMG_0001.HEIC"}, absent.callback(), "CCCC-0003");
    Answer unnamed;
    rig.remove({"IMG_0001.HEIC"}, unnamed.callback(), QString());
    // Checked before the clock moves: a request that names no phone fails at once, while one for
    // an absent phone waits 20 seconds in case it is plugged in.
    EXPECT_EQ(unnamed.error, QStringLiteral("no_camera"));
    rig.clock.advance(20s);
    EXPECT_EQ(absent.error, QStringLiteral("no_camera"));
    EXPECT_EQ(absent.notDeleted, (QList<PtpNotDeleted>{{"IMG_0001.HEIC", "no_camera"}}));
    EXPECT_TRUE(a->deleteRequests().isEmpty());
    EXPECT_EQ(b->deleteRequests().size(), 1);

    // Unplugging one phone leaves the other bound.
    rig.browser->removeDevice(a);
    VirtualHostClock::drain();
    EXPECT_FALSE(rig.session->hasCamera("AAAA0001"));
    EXPECT_EQ(rig.session->camera("BBBB0002"), b);
}

// A phone re-plugged between two detections shows up on a new port: the
// old camera goes first and the new one is bound at once.
TEST(PtpSession, APhoneRepluggedWithinOneDetectionIsBoundAgainAtOnce) {
    SessionRig rig;
    QStringList events;
    // The fake camera takes its port as its name. Both detections have the same serial, so the
    // port is what tells the old camera from the new one.
    GphotoBrowser browser([](const DetectedCamera& found, QObject* parent) -> CameraDevice* {
        return new FakeCamera(found.port, found.serial, parent);
    });
    // Stands between the browser and the session: it notes each event and passes it on, so the
    // order is recorded while the session binds and releases as usual. Both pointers must be set
    // before the browser gets this delegate.
    struct Recorder : DeviceBrowserDelegate {
        QStringList* events;
        PtpSession* session;
        void browserDidAddDevice(DeviceBrowser* b, CameraDevice* d) override {
            events->append("add " + d->name());
            session->browserDidAddDevice(b, d);
        }
        void browserDidRemoveDevice(DeviceBrowser* b, CameraDevice* d) override {
            events->append("remove " + d->name());
            session->browserDidRemoveDevice(b, d);
        }
    } recorder;
    recorder.events = &events;
    recorder.session = rig.session.get();
    browser.setDelegate(&recorder);
    browser.applyDetected({{"Apple iPhone", "usb:001,005", kPhone}});
    // Each call gives the complete list of attached cameras. Port 005 is gone from this one and
    // 006 is new, so a single call causes a removal and an addition.
    browser.applyDetected({{"Apple iPhone", "usb:001,006", kPhone}});
    VirtualHostClock::drain();
    // The removal has to come first; otherwise the session would be given a second camera with a
    // serial it still has bound.
    EXPECT_EQ(events, (QStringList{"add usb:001,005", "remove usb:001,005", "add usb:001,006"}));
    ASSERT_NE(rig.session->camera(kUdid), nullptr);
    EXPECT_EQ(rig.session->camera(kUdid)->name(), QStringLiteral("usb:001,006"));
    EXPECT_TRUE(rig.session->camera(kUdid)->hasOpenSession());
}

// A phone that another program holds (the desktop's file manager) refuses
// the session as busy: waiting deletes end at once with that reason.
TEST(PtpSession, APhoneHeldByAnotherProgramAnswersDeviceBusyAtOnce) {
    SessionRig rig;
    rig.session->start();
    auto* camera = new FakeCamera("phone", kPhone);
    camera->setFileNames({"IMG_0001.HEIC"});
    camera->setLocked(true, "device_busy");
    rig.browser->addDevice(camera);
    Answer answer;
    rig.remove({"IMG_0001.HEIC"}, answer.callback());
    // One second is enough here, whereas a delete for a locked phone waits 900 seconds or more.
    // The reason the camera gives for refusing makes the difference.
    rig.clock.advance(1s);
    EXPECT_EQ(answer.error, QStringLiteral("device_busy"));
    EXPECT_TRUE(camera->deleteRequests().isEmpty());

    // Released: the next attempt opens the session.
    camera->setLocked(false);
    // The clock moves from 1 s to 6 s and so passes the retry due at 5 s.
    rig.clock.advance(5s);
    EXPECT_TRUE(camera->hasOpenSession());
}

TEST(GphotoStore, ResultCodesMapToReasons) {
    // Several codes share one reason: a failed USB claim and a busy camera both give device_busy,
    // the reason that ends waiting deletes at once.
    const std::pair<int, const char*> cases[] = {
        {GP_ERROR_IO_USB_CLAIM, "device_busy"},      {GP_ERROR_CAMERA_BUSY, "device_busy"},
        {GP_ERROR_IO_USB_FIND, "device_disconnected"}, {GP_ERROR_IO, "device_disconnected"},
        {GP_ERROR_TIMEOUT, "timeout"},               {GP_ERROR_FILE_NOT_FOUND, "not_found"},
        {GP_ERROR, ""},
    };
    for (const auto& [code, reason] : cases)
        EXPECT_EQ(GphotoStore::reasonOf(code), QString::fromLatin1(reason)) << code;
}

TEST(PtpSession, LockedPhoneIsRetriedEveryFiveSecondsTwelveTimesThenEveryTwenty) {
    SessionRig rig;
    rig.session->start();
    // A camera without a name or serial is still bound; the log shows "?" for both.
    auto* camera = new FakeCamera(QString());
    camera->setLocked(true);
    rig.browser->addDevice(camera);
    VirtualHostClock::drain();
    EXPECT_TRUE(rig.log.contains("camera found: ? (serial ?)"));
    EXPECT_EQ(camera->sessionRequests(), 1);

    // Twelve retries 5 s apart: the 12th request goes out at 60 s.
    rig.clock.advance(60s);
    // The first request at 0 s plus the retries at 5, 10 and so on up to 60 s make 13.
    EXPECT_EQ(camera->sessionRequests(), 13);
    EXPECT_EQ(rig.session->openAttempts(), 13);
    // The 13th retry waits 20 s.
    rig.clock.advance(19s);
    EXPECT_EQ(camera->sessionRequests(), 13);
    // This reaches 80 s, 20 seconds after the last retry, and brings the 14th request.
    rig.clock.advance(1s);
    EXPECT_EQ(camera->sessionRequests(), 14);
    EXPECT_EQ(rig.count("session refused: the phone is locked"), 14);
    EXPECT_TRUE(rig.log.contains("camera found but the phone is locked — waiting for it"));

    // Unlocking opens the session on the next retry and resets the count.
    camera->setLocked(false);
    rig.clock.advance(20s);
    EXPECT_TRUE(camera->hasOpenSession());
    EXPECT_EQ(rig.session->openAttempts(), 0);
    EXPECT_TRUE(rig.log.contains("session open, building the catalogue"));
    rig.clock.advance(100s);
    // The 15th request, at 100 s, opened the session. Another 100 seconds bring no more, so
    // opening ends the retries.
    EXPECT_EQ(camera->sessionRequests(), 15);
}

TEST(PtpSession, StalledCatalogueBecomesReadyOnlyWithFilesAfterFifteenPollsAndAMinute) {
    struct Case {
        int percent;
        int files;
        bool ready;
        int readyAfterSeconds;
    };
    // Readiness by stalling needs all three: files in the catalogue, enough polls without change,
    // and a full minute.
    const Case cases[] = {
        {97, 1200, true, 60},  // 15 unchanged polls are seen at 48 s; the poll at 60 s also has the minute
        {0, 0, false, 0},      // an empty catalogue never stalls into ready
    };
    for (const Case& c : cases) {
        SessionRig rig;
        QStringList names;
        for (int i = 0; i < c.files; ++i)
            names.append(QStringLiteral("IMG_%1.HEIC").arg(i));
        // The camera never reports completion and its percentage stays below 100, so stalling is
        // the one way left to become ready.
        FakeCamera* camera = rig.plug(names);
        camera->setPercent(c.percent);
        if (c.ready) {
            rig.clock.advance(std::chrono::seconds(c.readyAfterSeconds - 1));
            EXPECT_FALSE(rig.session->catalogReady());
            rig.clock.advance(1s);
            EXPECT_TRUE(rig.session->catalogReady());
            EXPECT_EQ(rig.session->catalogSource(), QStringLiteral("stalled"));
            EXPECT_TRUE(rig.log.contains(QStringLiteral("catalogue ready (stalled), %1 file(s)").arg(c.files)));
            EXPECT_TRUE(rig.log.contains(QStringLiteral("catalogue 97% (1200 files) after 15s")));
        } else {
            // Even an hour without change does not make an empty catalogue ready, so a delete is
            // not answered with not_found from a list that was never read.
            rig.clock.advance(3600s);
            EXPECT_FALSE(rig.session->catalogReady());
        }
    }
}

TEST(PtpSession, FirstReadySourceWins) {
    SessionRig rig;
    FakeCamera* camera = rig.plugReady({"IMG_0001.HEIC"});
    EXPECT_EQ(rig.session->catalogSource(), QStringLiteral("100%"));
    // A completion that comes after the catalogue is already ready neither replaces the source nor
    // logs a second ready line.
    camera->fireCatalogComplete();
    EXPECT_EQ(rig.session->catalogSource(), QStringLiteral("100%"));
    EXPECT_EQ(rig.count("catalogue ready (100%), 1 file(s)"), 1);
    EXPECT_FALSE(rig.logged("catalogue ready (callback)"));
}

TEST(PtpSession, UnplugAnswersQueuedJobsAndWaitersAndCanBindAgain) {
    SessionRig rig;
    FakeCamera* camera = rig.plug({"IMG_0001.HEIC"});  // catalogue still building
    Answer a;
    Answer b;
    rig.remove({"IMG_0001.HEIC"}, a.callback());
    rig.remove({"IMG_0002.HEIC"}, b.callback());
    EXPECT_EQ(rig.count("catalogue still building, request is waiting"), 2);
    // Unplugging answers both waiting jobs without any time passing, so no caller is left to run
    // into the queue limit.
    rig.browser->removeDevice(camera);
    VirtualHostClock::drain();
    EXPECT_TRUE(a.answered && b.answered);
    EXPECT_EQ(a.error, QStringLiteral("device_disconnected"));
    EXPECT_EQ(b.error, QStringLiteral("device_disconnected"));

    // Waiters: answered true when a camera is bound, at once while one is.
    std::vector<bool> answers;
    rig.session->whenCameraKnown(kUdid, 8s, [&](bool v) { answers.push_back(v); });
    FakeCamera* again = rig.plug({"IMG_0003.HEIC"});
    EXPECT_EQ(answers, std::vector<bool>{true});
    // Nothing is drained between this call and the check: with the camera bound, the callback runs
    // before whenCameraKnown returns.
    rig.session->whenCameraKnown(kUdid, 8s, [&](bool v) { answers.push_back(v); });
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
    // Here the camera itself reports that it is gone, not the browser. The session lets go of it
    // just the same, and its status returns to the values it has with no camera.
    again->fireRemoved();
    EXPECT_FALSE(rig.session->hasCamera());
    const QVariantMap status = rig.session->catalogStatus();
    EXPECT_EQ(status, (QVariantMap{{"hasCamera", false}, {"sessionOpen", false}, {"ready", false}, {"percent", 0}, {"files", 0}}));
}

// A phone that is attached but locked, or whose catalogue never completes,
// is waited for 900 to 920 seconds; one that is not attached, 20 seconds.
TEST(PtpSession, QueueTimeLimitAnswersFromTheCameraState) {
    struct Case {
        const char* state;
        const char* reason;
        std::chrono::seconds notYet;
        std::chrono::seconds answered;
    };
    // The reason comes from the state the camera is in when the limit is reached. A locked or
    // building phone may be answered anywhere from 899 to 920 seconds, so the test checks both
    // ends and not an exact second.
    for (const Case& c : {Case{"none", "no_camera", 19s, 20s}, Case{"locked", "device_locked", 899s, 920s},
                          Case{"building", "catalog_timeout", 899s, 920s}}) {
        SessionRig rig;
        rig.session->start();
        if (QByteArray(c.state) != "none") {
            auto* camera = new FakeCamera("phone", kPhone);
            // In the "building" case the phone is not locked, but nothing ever completes its
            // catalogue.
            camera->setLocked(QByteArray(c.state) == "locked");
            rig.browser->addDevice(camera);
        }
        Answer answer;
        rig.remove({"IMG_0001.HEIC"}, answer.callback());
        rig.clock.advance(c.notYet);
        EXPECT_FALSE(answer.answered) << c.state;
        // Moves on by the rest of the window: 1 second with no camera, 21 in the other two cases.
        rig.clock.advance(c.answered - c.notYet);
        EXPECT_TRUE(answer.answered) << c.state;
        EXPECT_EQ(answer.error, QString::fromLatin1(c.reason)) << c.state;
    }
}
