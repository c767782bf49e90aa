#include "session_rig.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace corvane::host;
using namespace corvane::host::testing;

TEST(PtpSession, StartsBrowsingOnceAndReportsAMissingCameraAfterTenSeconds) {
    SessionRig rig;
    rig.session->start();
    rig.session->start();
    EXPECT_TRUE(rig.browser->started());
    EXPECT_EQ(rig.browser->browsedDeviceTypeMask(), 257u);
    EXPECT_EQ(rig.log, (QStringList{"browse mask set directly", "browsing for cameras"}));
    rig.clock.advance(10s);
    EXPECT_EQ(rig.log.last(), QStringLiteral("still no camera after 10s (browser sees 0 device(s))"));
}

TEST(PtpSession, SecondPhoneIsIgnoredAndUnpluggingItChangesNothing) {
    SessionRig rig;
    FakeCamera* first = rig.plug({"IMG_0001.HEIC"}, "first");
    auto* second = new FakeCamera("second");
    rig.browser->addDevice(second);
    VirtualHostClock::drain();
    EXPECT_EQ(rig.session->camera(), first);
    EXPECT_EQ(second->sessionRequests(), 0);
    rig.browser->removeDevice(second);
    VirtualHostClock::drain();
    EXPECT_EQ(rig.session->camera(), first);
    EXPECT_TRUE(rig.session->catalogStatus().value("hasCamera").toBool());
    EXPECT_EQ(rig.count("camera found: first"), 1);
}

TEST(PtpSession, LockedPhoneIsRetriedEveryFiveSecondsTwelveTimesThenEveryTwenty) {
    SessionRig rig;
    rig.session->start();
    auto* camera = new FakeCamera(QString());
    camera->setLocked(true);
    rig.browser->addDevice(camera);
    VirtualHostClock::drain();
    EXPECT_TRUE(rig.log.contains("camera found: ?"));
    EXPECT_EQ(camera->sessionRequests(), 1);

    // Twelve retries 5 s apart: the 12th request goes out at 60 s.
    rig.clock.advance(60s);
    EXPECT_EQ(camera->sessionRequests(), 13);
    EXPECT_EQ(rig.session->openAttempts(), 13);
    // The 13th retry waits 20 s.
    rig.clock.advance(19s);
    EXPECT_EQ(camera->sessionRequests(), 13);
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
    EXPECT_EQ(camera->sessionRequests(), 15);
}

TEST(PtpSession, StalledCatalogueBecomesReadyOnlyWithFilesAfterFifteenPollsAndAMinute) {
    struct Case {
        int percent;
        int files;
        bool ready;
        int readyAfterSeconds;
    };
    const Case cases[] = {
        {97, 1200, true, 60},  // 15 unchanged polls are seen at 48 s; the poll at 60 s also has the minute
        {0, 0, false, 0},      // an empty catalogue never stalls into ready
    };
    for (const Case& c : cases) {
        SessionRig rig;
        QStringList names;
        for (int i = 0; i < c.files; ++i)
            names.append(QStringLiteral("IMG_%1.HEIC").arg(i));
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
            rig.clock.advance(3600s);
            EXPECT_FALSE(rig.session->catalogReady());
        }
    }
}

TEST(PtpSession, FirstReadySourceWins) {
    SessionRig rig;
    FakeCamera* camera = rig.plugReady({"IMG_0001.HEIC"});
    EXPECT_EQ(rig.session->catalogSource(), QStringLiteral("100%"));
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
    rig.session->deleteNames({"IMG_0001.HEIC"}, a.callback());
    rig.session->deleteNames({"IMG_0002.HEIC"}, b.callback());
    EXPECT_EQ(rig.count("catalogue still building, request is waiting"), 2);
    rig.browser->removeDevice(camera);
    VirtualHostClock::drain();
    EXPECT_TRUE(a.answered && b.answered);
    EXPECT_EQ(a.error, QStringLiteral("device_disconnected"));
    EXPECT_EQ(b.error, QStringLiteral("device_disconnected"));

    // Waiters: answered true when a camera is bound, at once while one is.
    std::vector<bool> answers;
    rig.session->whenCameraKnown(8s, [&](bool v) { answers.push_back(v); });
    FakeCamera* again = rig.plug({"IMG_0003.HEIC"});
    EXPECT_EQ(answers, std::vector<bool>{true});
    rig.session->whenCameraKnown(8s, [&](bool v) { answers.push_back(v); });
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
    again->fireRemoved();
    EXPECT_FALSE(rig.session->hasCamera());
    const QVariantMap status = rig.session->catalogStatus();
    EXPECT_EQ(status, (QVariantMap{{"hasCamera", false}, {"sessionOpen", false}, {"ready", false}, {"percent", 0}, {"files", 0}}));
}

TEST(PtpSession, QueueTimeLimitAnswersFromTheCameraStateBetween900And920Seconds) {
    struct Case {
        const char* state;
        const char* reason;
    };
    for (const Case& c : {Case{"none", "no_camera"}, Case{"locked", "device_locked"}, Case{"building", "catalog_timeout"}}) {
        SessionRig rig;
        rig.session->start();
        if (QByteArray(c.state) != "none") {
            auto* camera = new FakeCamera("phone");
            camera->setLocked(QByteArray(c.state) == "locked");
            rig.browser->addDevice(camera);
        }
        Answer answer;
        rig.session->deleteNames({"IMG_0001.HEIC"}, answer.callback());
        rig.clock.advance(899s);
        EXPECT_FALSE(answer.answered) << c.state;
        rig.clock.advance(21s);
        EXPECT_TRUE(answer.answered) << c.state;
        EXPECT_EQ(answer.error, QString::fromLatin1(c.reason)) << c.state;
        EXPECT_TRUE(rig.log.contains("job 1 gave up waiting for the catalogue"));
    }
}
