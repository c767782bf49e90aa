/*
 * Drives the App-facing camera channel from outside: a caller and the host's channel share one
 * messenger, so a request passes through the registered handler into a session that sits over a
 * fake browser and fake cameras. Time is virtual. A call returns once the queued work has run, and
 * an answer that depends on a time limit stays open until the test advances the clock. The tests
 * check the kind and shape of replies and the moment they arrive.
 */
#include "host/ptp_channel.h"
#include "session_rig.h"

#include "channel/method_channel.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;
using namespace corvane::host;
using namespace corvane::host::testing;
using channel::MethodResponse;

namespace {

// The host's channel over a session rig, and an App-side caller on the
// same messenger.
struct ChannelRig : SessionRig {
    // Must be declared before caller, whose initializer uses it. The constructor body runs after
    // the SessionRig base and these members exist, so the session and the owner are ready when the
    // channel is registered.
    channel::BinaryMessenger messenger;
    QObject owner;
    channel::MethodChannel* hostChannel = nullptr;
    channel::MethodChannel caller{messenger, QStringLiteral("corvane/ptp")};

    ChannelRig() { hostChannel = registerPtpChannel(messenger, *session, &owner); }

    // Invokes a method; the returned slot fills when the reply arrives.
    std::shared_ptr<std::optional<MethodResponse>> call(const QString& method, const QVariant& args = QVariant()) {
        // The slot is shared with the reply callback because a reply may come long after call()
        // has returned, as with "available" and its 8 seconds. An empty optional means that no
        // reply has arrived yet.
        auto slot = std::make_shared<std::optional<MethodResponse>>();
        caller.invokeMethod(method, args, [slot](const MethodResponse& r) { *slot = r; });
        VirtualHostClock::drain();
        return slot;
    }
};

QVariantMap files(const QVariantList& entries) { return {{"udid", kUdid}, {"files", entries}}; }
const QVariantMap phone{{"udid", kUdid}};

}  // namespace

TEST(PtpChannel, RegisteringStartsTheSessionAndUnknownMethodsAreNotImplemented) {
    ChannelRig rig;
    EXPECT_TRUE(rig.browser->started());
    const auto reply = rig.call("somethingElse");
    ASSERT_TRUE(reply->has_value());
    EXPECT_EQ((*reply)->kind, MethodResponse::Kind::NotImplemented);
}

TEST(PtpChannel, AvailableAnswersAtOnceWithACameraEvenWhenLocked) {
    ChannelRig rig;
    auto* camera = new FakeCamera("phone", kPhone);
    // Locked before it is added, so the session meets a phone it cannot open. Being attached is
    // enough for "available"; an open session is not needed.
    camera->setLocked(true);
    rig.browser->addDevice(camera);
    const auto reply = rig.call("available", phone);
    ASSERT_TRUE(reply->has_value());
    EXPECT_EQ((*reply)->value, QVariant(true));
}

TEST(PtpChannel, AvailableWithoutCameraIsAnsweredByTheFirstTimer) {
    ChannelRig rig;
    const auto first = rig.call("available", phone);
    // The second call comes at 3 s and its own limit falls at 11 s. It is still answered at 8 s,
    // after waiting only 5 s, because the first limit answers both waiters.
    rig.clock.advance(3s);
    const auto second = rig.call("available", phone);
    rig.clock.advance(4999ms);
    EXPECT_FALSE(first->has_value());
    rig.clock.advance(1ms);  // 8 s after the first call: both answered false
    ASSERT_TRUE(first->has_value() && second->has_value());
    EXPECT_EQ((*first)->value, QVariant(false));
    EXPECT_EQ((*second)->value, QVariant(false));
    rig.clock.advance(10s);  // the second timer finds no waiters
}

// "available" waits for the named phone's camera: another phone's camera
// does not answer it.
TEST(PtpChannel, TheNamedPhonesCameraFoundTwoSecondsLaterAnswersAvailableThen) {
    ChannelRig rig;
    const auto reply = rig.call("available", phone);
    rig.browser->addDevice(new FakeCamera("other", "OTHER0001"));
    VirtualHostClock::drain();
    EXPECT_FALSE(reply->has_value());
    rig.clock.advance(2s);
    rig.browser->addDevice(new FakeCamera("phone", kPhone));
    VirtualHostClock::drain();
    ASSERT_TRUE(reply->has_value());
    EXPECT_EQ((*reply)->value, QVariant(true));
    // Two cameras are attached by now, but neither is the one named, so this call waits out its 8
    // seconds and gets false.
    const auto other = rig.call("available", QVariantMap{{"udid", "NOT-ATTACHED"}});
    rig.clock.advance(8s);
    ASSERT_TRUE(other->has_value());
    EXPECT_EQ((*other)->value, QVariant(false));
}

TEST(PtpChannel, CatalogStatusHasFiveKeys) {
    ChannelRig rig;
    auto before = rig.call("catalogStatus", phone);
    EXPECT_EQ((*before)->value.toMap(),
              (QVariantMap{{"hasCamera", false}, {"sessionOpen", false}, {"ready", false}, {"percent", 0}, {"files", 0}}));
    FakeCamera* camera = rig.plug({"A.HEIC", "B.HEIC"});
    // Files count as soon as they are listed: at 40 percent the status already says 2 files while
    // ready stays false.
    camera->setPercent(40);
    auto building = rig.call("catalogStatus", phone);
    EXPECT_EQ((*building)->value.toMap(),
              (QVariantMap{{"hasCamera", true}, {"sessionOpen", true}, {"ready", false}, {"percent", 40}, {"files", 2}}));
    camera->fireCatalogComplete();
    auto ready = rig.call("catalogStatus", phone);
    // The test last set 40 percent; once the catalogue is complete the status reads 100.
    EXPECT_EQ((*ready)->value.toMap().value("percent"), QVariant(100));
    EXPECT_EQ((*ready)->value.toMap().value("ready"), QVariant(true));
}

TEST(PtpChannel, DeleteFilesShapes) {
    ChannelRig rig;
    FakeCamera* camera = rig.plugReady({"IMG_0001.HEIC", "IMG_0002.HEIC"});
    // The camera completes deletes by itself, so the replies are there when call() returns.
    camera->setAutoDelete(true);
    // In order: no arguments, an empty list, entries with no name or a name that is not a string,
    // "files" that is not a list, a list where the map belongs, and an entry that is a bare
    // string. They count as nothing to delete, which is a success with an empty list and not an
    // error.
    const QVariant empties[] = {
        QVariant(),
        files({}),
        files({QVariantMap{{"month", "202403"}}, QVariantMap{{"name", 5}}}),
        QVariantMap{{"files", "IMG_0001.HEIC"}},
        QVariantList{QVariantMap{{"name", "IMG_0001.HEIC"}}},
        files({"IMG_0001.HEIC"}),
    };
    for (const QVariant& args : empties) {
        const auto reply = rig.call("deleteFiles", args);
        ASSERT_TRUE(reply->has_value());
        EXPECT_EQ((*reply)->kind, MethodResponse::Kind::Success);
        EXPECT_EQ((*reply)->value, QVariant(QVariantList{}));
    }
    EXPECT_TRUE(camera->deleteRequests().isEmpty());

    // A month that is not six digits and a size that is not a number count
    // as not given.
    const auto ok = rig.call("deleteFiles", files({QVariantMap{{"name", "img_0001.heic"}, {"month", "2024-3"}, {"size", "x"}},
                                                   QVariantMap{{"name", "IMG_0404.HEIC"}, {"month", "202403"}}}));
    ASSERT_TRUE(ok->has_value());
    // One deleted file makes the whole reply a success, with the other name listed beside its
    // reason. The name comes back in upper case although it was asked for in lower case.
    EXPECT_EQ((*ok)->value.toMap(),
              (QVariantMap{{"deleted", QVariantList{"IMG_0001.HEIC"}},
                           {"notDeleted", QVariantList{QVariantMap{{"name", "IMG_0404.HEIC"}, {"reason", "not_found"}}}}}));

    const auto missing = rig.call("deleteFiles", files({QVariantMap{{"name", "IMG_0405.HEIC"}}}));
    ASSERT_TRUE(missing->has_value());
    // With nothing deleted the reply is an error: the code is fixed, the message carries the
    // reason and the details still list the names.
    EXPECT_EQ((*missing)->kind, MethodResponse::Kind::Error);
    EXPECT_EQ((*missing)->code, QStringLiteral("ptp_failed"));
    EXPECT_EQ((*missing)->message, QStringLiteral("not_found"));
    EXPECT_EQ((*missing)->details.toMap().value("notDeleted").toList().size(), 1);

    // Without a phone named, nothing is deleted.
    const auto unnamed = rig.call("deleteFiles", QVariantMap{{"files", QVariantList{QVariantMap{{"name", "IMG_0002.HEIC"}}}}});
    ASSERT_TRUE(unnamed->has_value());
    EXPECT_EQ((*unnamed)->message, QStringLiteral("no_camera"));
    // The one request is from the mixed call above; names that were not found never reached the
    // camera.
    EXPECT_EQ(camera->deleteRequests().size(), 1);
}

TEST(PtpLog, OnlyExactlyOneTurnsTheLogOn) {
    EXPECT_TRUE(ptpLogSwitchOn(QByteArray("1")));
    for (const char* value : {"true", "yes", "2", "", " 1", "1 "})
        EXPECT_FALSE(ptpLogSwitchOn(QByteArray(value))) << value;
    // No value at all, as opposed to the empty value in the loop.
    EXPECT_FALSE(ptpLogSwitchOn(std::nullopt));
}
