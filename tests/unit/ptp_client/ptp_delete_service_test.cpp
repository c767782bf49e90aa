/*
 * Drives PtpDeleteService against a scripted host on an in-memory messenger, with time moved by
 * hand on a VirtualClock. A test sets the host's answer, starts a service call through store(),
 * advances the clock and only then reads the stored result. The host records the calls, so tests
 * check what was sent and how often as well as how replies are converted. Later tests rely on what
 * the service remembers between calls: a missing channel, a known availability, and deletes
 * waiting their turn.
 */
#include "core/async/virtual_clock.h"
#include "services/ptp_delete_service.h"

#include "channel/method_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace std::chrono_literals;
using namespace corvane;
using channel::MethodCall;
using channel::MethodResponse;

namespace {

// A scripted host on the same messenger: records every call and answers
// through `answer` (no answer when it returns nullopt; the test may reply
// later through the kept result).
struct FakeHost {
    // Declared before channel because members are built in this order and the channel is
    // constructed on the messenger.
    channel::BinaryMessenger messenger;
    channel::MethodChannel channel{messenger, QStringLiteral("corvane/ptp")};
    std::vector<MethodCall> calls;
    // Holds only the calls left unanswered, so its indexes can differ from those in calls.
    std::vector<channel::MethodChannel::Result> held;
    std::function<std::optional<MethodResponse>(const MethodCall&)> answer;

    FakeHost() {
        // The handler captures this, so a FakeHost must stay where it was built.
        channel.setMethodCallHandler([this](const MethodCall& call, channel::MethodChannel::Result result) {
            calls.push_back(call);
            // Calling an empty std::function throws, so a host without an answer set treats the
            // call as unanswered.
            const auto r = answer ? answer(call) : std::nullopt;
            if (r)
                result(*r);
            else
                held.push_back(result);
        });
    }
};

// Turns a task into something a test can poll: out stays empty until the task finishes, so
// has_value() means done. The optional must outlive the task, since it is written through a bare
// pointer.
template <typename T>
QCoro::Task<> store(QCoro::Task<T> task, std::optional<T>* out) {
    *out = co_await task;
}

const QString kUdid = QStringLiteral("00008030-001A2B3C4D5E802E");

// Only IMG_0002.MOV gets a size. The others get -1, which the service leaves out of the message.
QList<PtpTarget> targets(const QStringList& names) {
    QList<PtpTarget> out;
    for (const QString& n : names)
        out.append(PtpTarget{n, QStringLiteral("202403"), n == QLatin1String("IMG_0002.MOV") ? 5000 : -1});
    return out;
}

}  // namespace

TEST(PtpDeleteService, DeleteSendsEachNameOnceAndKeepsOnlyStringReplies) {
    VirtualClock clock;
    FakeHost host;
    PtpDeleteService service(host.messenger);
    // Of the three entries only the string counts. The number and the null are dropped.
    host.answer = [](const MethodCall&) {
        return MethodResponse::success(QVariantList{"img_0001.heic", 7, QVariant()});
    };
    std::optional<PtpDeleteResult> result;
    // Four targets shrink to two: the second repeats the first in another case, and the third is
    // empty.
    store(service.deleteFiles(kUdid, targets({"IMG_0001.HEIC", "img_0001.heic", "", "IMG_0002.MOV"})), &result);
    // Moves no time, but lets work that is already due run to its end.
    clock.advance(0ms);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].method, QStringLiteral("deleteFiles"));
    EXPECT_EQ(host.calls[0].arguments.toMap().value("udid"), QVariant(kUdid));
    const QVariantList files = host.calls[0].arguments.toMap().value("files").toList();
    EXPECT_EQ(files, (QVariantList{QVariantMap{{"name", "IMG_0001.HEIC"}, {"month", "202403"}},
                                   QVariantMap{{"name", "IMG_0002.MOV"}, {"month", "202403"}, {"size", 5000}}}));
    // The host replied in lower case, and the result uses the spelling that was asked for.
    // IMG_0002.MOV was not confirmed, so it is missing here, yet that alone sets no error text.
    EXPECT_EQ(result->deleted, (QSet<QString>{"IMG_0001.HEIC"}));
    EXPECT_EQ(result->errorText, std::nullopt);

    // Only empty names: no call at all.
    std::optional<PtpDeleteResult> empty;
    store(service.deleteFiles(kUdid, targets({"", ""})), &empty);
    clock.advance(0ms);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->deleted.isEmpty());
    EXPECT_EQ(empty->errorText, std::nullopt);
    // Still the one call from the first part.
    EXPECT_EQ(host.calls.size(), 1u);
}

// A reply that says which names did not go and why, as a success with some
// deleted or as the error when none went.
TEST(PtpDeleteService, ReasonsPerNameAreKept) {
    VirtualClock clock;
    FakeHost host;
    PtpDeleteService service(host.messenger);
    // Only the first entry survives: it matches IMG_0002.MOV regardless of case and has a reason.
    // The number is no map, and the last entry has no reason and was not requested.
    const QVariantList notDeleted{QVariantMap{{"name", "img_0002.mov"}, {"reason", "ambiguous"}}, QVariant(7),
                                  QVariantMap{{"name", "IMG_0003.HEIC"}}};
    // The success reply is a map here, where the first test used a plain list. The service accepts
    // both forms.
    std::vector<MethodResponse> replies{
        MethodResponse::success(QVariantMap{{"deleted", QVariantList{"IMG_0001.HEIC"}}, {"notDeleted", notDeleted}}),
        MethodResponse::error("ptp_failed", "ambiguous", QVariantMap{{"notDeleted", notDeleted}}),
    };
    for (const MethodResponse& reply : replies) {
        host.answer = [&](const MethodCall&) { return reply; };
        std::optional<PtpDeleteResult> result;
        store(service.deleteFiles(kUdid, targets({"IMG_0001.HEIC", "IMG_0002.MOV"})), &result);
        clock.advance(0ms);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->notDeleted, (QHash<QString, QString>{{"IMG_0002.MOV", "ambiguous"}}));
        // Deleted names are expected from the success reply only, while the reasons come out the
        // same from both.
        EXPECT_EQ(result->deleted.isEmpty(), reply.kind == MethodResponse::Kind::Error);
    }
}

TEST(PtpDeleteService, FailuresBecomeErrorTexts) {
    struct Case {
        std::optional<MethodResponse> reply;  // nullopt: never answers
        QString expected;
    };
    // An error's message becomes the text, and its code steps in when there is no message.
    const Case cases[] = {
        {MethodResponse::error("ptp_failed", "not_found"), "not_found"},
        {MethodResponse::error("ptp_failed"), "ptp_failed"},
        {MethodResponse::notImplemented(), "unsupported"},
        {std::nullopt, "the host did not answer within 960 seconds"},
    };
    // Clock, host and service are new for each case, so the silent host cannot hold up the next
    // one.
    for (const Case& c : cases) {
        VirtualClock clock;
        FakeHost host;
        PtpDeleteService service(host.messenger);
        host.answer = [&](const MethodCall&) { return c.reply; };
        std::optional<PtpDeleteResult> result;
        store(service.deleteFiles(kUdid, targets({"IMG_0001.HEIC"})), &result);
        // One second short of the limit: cases with a reply are finished and the silent one is
        // still waiting. The next second completes 960.
        clock.advance(959s);
        EXPECT_EQ(result.has_value(), c.reply.has_value()) << c.expected.toStdString();
        clock.advance(1s);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->deleted.isEmpty());
        EXPECT_EQ(result->errorText, c.expected);
    }
}

TEST(PtpDeleteService, HostWithoutTheChannelIsRememberedAsUnsupported) {
    VirtualClock clock;
    channel::BinaryMessenger messenger;  // nobody handles "corvane/ptp"
    PtpDeleteService service(messenger);
    std::optional<bool> available;
    store(service.available(kUdid), &available);
    clock.advance(0ms);
    // An empty optional does not equal false, so this also proves that the call finished.
    EXPECT_EQ(available, false);
    EXPECT_TRUE(service.unsupported());

    // A handler installed now is not asked for status any more.
    channel::MethodChannel late(messenger, QStringLiteral("corvane/ptp"));
    int calls = 0;
    late.setMethodCallHandler([&](const MethodCall&, channel::MethodChannel::Result r) {
        ++calls;
        r(MethodResponse::success(QVariantList{}));
    });
    std::optional<PtpCatalogStatus> status;
    store(service.catalogStatus(kUdid), &status);
    clock.advance(0ms);
    ASSERT_TRUE(status.has_value());
    // The service answers from memory, and answered tells this apart from a real status.
    EXPECT_FALSE(status->answered);
    EXPECT_EQ(calls, 0);
    // Deleting always asks the host.
    std::optional<PtpDeleteResult> result;
    store(service.deleteFiles(kUdid, targets({"IMG_0001.HEIC"})), &result);
    clock.advance(0ms);
    // This is the first call the late handler sees, so the remembered state blocks status
    // questions but not deletes.
    EXPECT_EQ(calls, 1);
}

TEST(PtpDeleteService, AvailableIsRememberedUntilInvalidated) {
    VirtualClock clock;
    FakeHost host;
    PtpDeleteService service(host.messenger);
    // One entry per expected host call, in order: silence, yes, no. A fourth call would read past
    // the end, so add an entry when adding a call.
    std::vector<std::optional<MethodResponse>> replies = {std::nullopt, MethodResponse::success(true),
                                                          MethodResponse::success(false)};
    size_t next = 0;
    host.answer = [&](const MethodCall&) { return replies[next++]; };

    std::optional<bool> first;
    store(service.available(kUdid), &first);
    clock.advance(20s);  // no reply: the 20 s time-out answers false
    EXPECT_EQ(first, false);
    // A time-out is not kept as an answer, so the next question goes to the host again.
    EXPECT_FALSE(service.knownAvailable(kUdid));

    std::optional<bool> second;
    store(service.available(kUdid), &second);
    clock.advance(0ms);
    EXPECT_EQ(second, true);
    std::optional<bool> third;
    store(service.available(kUdid), &third);
    clock.advance(0ms);
    EXPECT_EQ(third, true);
    // Three questions but two host calls: the third was answered from the remembered yes.
    EXPECT_EQ(host.calls.size(), 2u);

    service.invalidate();
    std::optional<bool> fourth;
    store(service.available(kUdid), &fourth);
    clock.advance(0ms);
    // After invalidate() the host is asked again, and its new answer replaces the old yes.
    EXPECT_EQ(fourth, false);
    EXPECT_EQ(host.calls.size(), 3u);
}

TEST(PtpDeleteService, CatalogStatusConvertsTheMap) {
    VirtualClock clock;
    FakeHost host;
    PtpDeleteService service(host.messenger);
    // The values are of mixed types on purpose: "true" is text, and 37.9 has a fraction that is
    // cut to 37.
    host.answer = [](const MethodCall&) {
        return MethodResponse::success(QVariantMap{
            {"hasCamera", true}, {"sessionOpen", "true"}, {"ready", false}, {"percent", 37.9}, {"files", qlonglong(812)}});
    };
    std::optional<PtpCatalogStatus> status;
    store(service.catalogStatus(kUdid), &status);
    clock.advance(0ms);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->answered);
    EXPECT_TRUE(status->hasCamera);
    EXPECT_FALSE(status->sessionOpen);  // only the boolean true counts
    EXPECT_EQ(status->percent, 37);
    EXPECT_EQ(status->files, 812);

    // The same service is asked again, and the earlier status is not reused: silence for 5 seconds
    // gives an unanswered status.
    host.answer = [](const MethodCall&) { return std::nullopt; };
    std::optional<PtpCatalogStatus> late;
    store(service.catalogStatus(kUdid), &late);
    clock.advance(5s);
    ASSERT_TRUE(late.has_value());
    EXPECT_FALSE(late->answered);
}

TEST(PtpDeleteService, DeleteCallsReachTheHostOneAfterAnother) {
    VirtualClock clock;
    FakeHost host;
    PtpDeleteService service(host.messenger);
    host.answer = [](const MethodCall&) { return std::nullopt; };  // the test answers
    std::optional<PtpDeleteResult> first;
    std::optional<PtpDeleteResult> second;
    store(service.deleteFiles(kUdid, targets({"A.HEIC"})), &first);
    store(service.deleteFiles(kUdid, targets({"B.HEIC"})), &second);
    // Ten seconds is well below the delete limit, so the first call is still open and the second
    // must not have been sent.
    clock.advance(10s);
    ASSERT_EQ(host.calls.size(), 1u);
    // Answering the first call finishes it and releases the second, which reaches the host without
    // any time passing.
    host.held[0](MethodResponse::success(QVariantList{"A.HEIC"}));
    clock.advance(0ms);
    EXPECT_TRUE(first.has_value());
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[1].arguments.toMap().value("files").toList().value(0).toMap().value("name"), QVariant("B.HEIC"));
    // The second times out; a third still goes through afterwards.
    clock.advance(960s);
    ASSERT_TRUE(second.has_value());
    // Ending in an error must free the queue just as a reply does, or the third delete would wait
    // forever.
    EXPECT_TRUE(second->errorText.has_value());
    std::optional<PtpDeleteResult> third;
    store(service.deleteFiles(kUdid, targets({"C.HEIC"})), &third);
    clock.advance(0ms);
    EXPECT_EQ(host.calls.size(), 3u);
}
