// Deleting items through the device session: the targets sent over the delete
// channel, which items count as gone, the motion videos removed as plain
// files, notifications, and the transfer engine's delete-after hook. The
// host's end of the channel is a scripted handler on the same messenger.
#include "core/async/virtual_clock.h"
#include "providers/device_provider.h"
#include "services/ptp_delete_service.h"
#include "services/transfer_service.h"

#include "channel/method_channel.h"
#include "core/platform/scratch_dir.h"
#include "support/fake_afc_backend.h"
#include "support/qt_printers.h"
#include "support/scoped_env.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;
using namespace corvane;
using channel::MethodCall;
using channel::MethodResponse;

namespace corvane {
// Writes the provider's fields directly, so a test can start from an open library without the
// steps that normally open one. The setters are plain assignments: they emit no signal and leave
// the library revision alone, so a test that counts notifications starts from a known state.
class DeviceProviderTestAccess {
public:
    static void setBackend(DeviceProvider& d, std::shared_ptr<AfcBackend> b) { d.backend_ = std::move(b); }
    static void setUdid(DeviceProvider& d, const QString& udid) { d.selectedUdid_ = udid; }
    static void setItems(DeviceProvider& d, QList<MediaItemPtr> items) { d.items_ = std::move(items); }
    static QCoro::Task<> reset(DeviceProvider& d) { return d.resetDevice(); }
};
}  // namespace corvane

namespace {

// Session gives this UDID to the provider, and the host must receive it unchanged with each
// delete. One test below passes it in lower case and without the dash, and it must still match.
const QString kUdid = QStringLiteral("00008030-001A2B3C4D5E802E");

// The host's end of the delete channel: a camera is always available, and
// deleteFiles reports the names in `gone` (upper case) as deleted and those
// in `reasons` as not deleted, with their reason. With `hold` set those
// replies wait for release().
struct Host {
    channel::BinaryMessenger messenger;
    // Must stay below messenger, because members are initialised in declaration order and the
    // channel is built on it.
    channel::MethodChannel channel{messenger, QStringLiteral("corvane/ptp")};
    // Entries must be upper case, since reply() compares upper-cased names. A requested
    // img_0002.jpg is found here as IMG_0002.JPG.
    QSet<QString> gone;
    QHash<QString, QString> reasons;
    std::vector<QVariantList> deleteCalls;
    QStringList deleteUdids;
    bool hold = false;
    std::vector<std::pair<QVariantList, channel::MethodChannel::Result>> held;

    Host() {
        // The handler captures this, so a Host must stay where it was built while calls can still
        // arrive.
        channel.setMethodCallHandler([this](const MethodCall& call, channel::MethodChannel::Result result) {
            // Answered before anything is recorded or held. deleteCalls therefore counts delete
            // requests alone, and an availability check gets through even while hold is set.
            if (call.method == QStringLiteral("available"))
                return result(MethodResponse::success(true));
            const QVariantList files = call.arguments.toMap().value(QStringLiteral("files")).toList();
            deleteCalls.push_back(files);
            deleteUdids << call.arguments.toMap().value(QStringLiteral("udid")).toString();
            if (hold)
                held.emplace_back(files, result);
            else
                result(reply(files));
        });
    }

    // Builds the answer from the names in the request. A name found in neither gone nor reasons is
    // left out, which is how a test gets an item that fails without a reason.
    MethodResponse reply(const QVariantList& files) const {
        QVariantList deleted;
        QVariantList notDeleted;
        for (const QVariant& file : files) {
            const QString name = file.toMap().value(QStringLiteral("name")).toString().toUpper();
            // gone is checked first, so a name listed in both counts as deleted. The retry test
            // relies on this for IMG_8.JPG, whose earlier reason is still in place.
            if (gone.contains(name))
                deleted << name;
            else if (reasons.contains(name))
                notDeleted << QVariantMap{{"name", name}, {"reason", reasons.value(name)}};
        }
        // The reply has two shapes: a plain list of names when there is no reason to give,
        // otherwise a map with both lists. The provider has to read both.
        if (notDeleted.isEmpty())
            return MethodResponse::success(deleted);
        return MethodResponse::success(QVariantMap{{"deleted", deleted}, {"notDeleted", notDeleted}});
    }

    // The replies are worked out here and not when the calls came in, so they reflect gone and
    // reasons as they stand at release.
    void release() {
        for (const auto& [files, result] : held)
            result(reply(files));
        held.clear();
    }
};

// A phone whose file access records exists/remove calls; each exists() can
// take virtual time, and remove() can fail.
class RecordingBackend : public test::FakeAfcBackend {
public:
    QStringList calls;
    std::chrono::milliseconds existsTakes{0};
    bool removeThrows = false;

    QCoro::Task<bool> exists(QString path) override {
        // Recorded before the wait, so the list shows the order in which calls began, not the
        // order in which they finished.
        calls << QStringLiteral("exists ") + path;
        if (existsTakes > 0ms)
            co_await Clock::current().sleep(existsTakes);
        co_return files.contains(path);
    }
    QCoro::Task<bool> remove(QString path) override {
        calls << QStringLiteral("remove ") + path;
        // The call is already recorded at this point and the file stays in files, as it would
        // after a removal that failed on the phone.
        if (removeThrows)
            throw std::runtime_error("afcclient exited with 1");
        co_return files.remove(path) > 0;
    }
};

// Lets code that is not a coroutine see when a task is done: out stays empty until the task has
// returned its value, and stays empty if it throws. Callers drop the returned task, which is fine
// because QCoro tasks start at once and run on without their handle. What out points to must
// outlive the task.
template <typename T>
QCoro::Task<> store(QCoro::Task<T> task, std::optional<T>* out) {
    *out = co_await task;
}

// One phone session with virtual time and a scripted host. The order of the members matters: the
// provider comes last, so the clock, the messenger and the backend exist before it and are still
// there when it is destroyed.
struct Session {
    VirtualClock clock;
    Host host;
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
    std::unique_ptr<DeviceProvider> device;

    // Without a channel the session keeps its own messenger, which no host answers.
    explicit Session(bool channel = true)
        : device(channel ? std::make_unique<DeviceProvider>(nullptr, &host.messenger)
                         : std::make_unique<DeviceProvider>(nullptr)) {
        // A backend and a UDID together stand for an open library. One test takes the backend away
        // again to get a session without one.
        DeviceProviderTestAccess::setBackend(*device, backend);
        DeviceProviderTestAccess::setUdid(*device, kUdid);
    }

    // An item on the phone (its video too), captured in March 2024.
    MediaItemPtr item(const QString& path, const QString& video = {}) {
        // The name is the last part of the path, and the listed size of 100 equals the length of
        // the file stored two lines below. A test that empties the file creates a mismatch on
        // purpose.
        auto made = std::make_shared<MediaItem>(path, path.section('/', -1), 100, MediaType::photo);
        made->created = QDateTime(QDate(2024, 3, 9), QTime(10, 0));
        backend->files.insert(path, QByteArray(100, 'x'));
        // The video goes into the phone's files too, so that exists() finds it when the provider
        // looks for a video the host did not report.
        if (!video.isEmpty()) {
            made->pairedVideo = video;
            backend->files.insert(video, "v");
        }
        return made;
    }

    // `count` plain items IMG_1.JPG … in one folder, also the library's items.
    QList<MediaItemPtr> numbered(int count) {
        QList<MediaItemPtr> items;
        for (int i = 1; i <= count; ++i)
            items << item(QStringLiteral("/DCIM/100APPLE/IMG_%1.JPG").arg(i));
        DeviceProviderTestAccess::setItems(*device, items);
        return items;
    }

    // Drives the task to its end, moving virtual time by `step` per round.
    template <typename T>
    T run(QCoro::Task<T> task, std::chrono::milliseconds step = 0ms) {
        // Starts the task and then advances the clock until a value arrives. With the default step
        // of 0 ms virtual time stands still, so a task that sleeps needs a step above zero. The
        // limit of 1000 rounds turns a stuck task into a failed expectation instead of an endless
        // loop.
        std::optional<T> out;
        store(std::move(task), &out);
        for (int i = 0; i < 1000 && !out; ++i)
            clock.advance(step);
        EXPECT_TRUE(out.has_value()) << "the task did not finish";
        // A task that did not finish yields an empty value, which could pass for a real empty
        // list. The expectation above is what tells the two apart.
        return out.value_or(T{});
    }
};

// Wraps the reset so that it returns a value, because Session::run waits for one and cannot drive
// a task of void.
QCoro::Task<bool> resetDevice(DeviceProvider& device) {
    co_await DeviceProviderTestAccess::reset(device);
    co_return true;
}

// Comparing paths instead of pointers keeps failure output readable and lets the case table hold
// plain strings.
QStringList paths(const QList<MediaItemPtr>& items) {
    QStringList out;
    for (const MediaItemPtr& item : items)
        out << item->path;
    return out;
}

}  // namespace

// Which items count as gone and what is removed as a plain file, for the
// names the host reports.
struct ClaimCase {
    // Also becomes part of the test's name, so it must be unique in the table and made of letters
    // and digits only.
    const char* name;
    std::vector<std::pair<QString, QString>> items;  // path, motion video or ""
    QStringList notOnPhone;                          // phone files already missing
    QStringList hostDeletes;
    QStringList failed;
    QStringList companions;     // items whose video went as a plain file
    QStringList backendCalls;   // exists/remove calls in order
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ClaimCase.
void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.name; }

class DeleteClaims : public testing::TestWithParam<ClaimCase> {};

// Runs one delete for each case and then checks every result the provider offers: the failed
// items, what is left of the library, the companions, the file calls and the message.
TEST_P(DeleteClaims, ClaimsTheReportedNames) {
    const ClaimCase& c = GetParam();
    Session s;
    QList<MediaItemPtr> items;
    for (const auto& [path, video] : c.items)
        items << s.item(path, video);
    // Must come after the items are made, because item() puts both the still and its video on the
    // phone.
    for (const QString& path : c.notOnPhone)
        s.backend->files.remove(path);
    // In the library but not in the request. It must survive every case, which shows that the
    // provider removes single items and does not just replace the list with the failures.
    auto bystander = s.item("/DCIM/100APPLE/IMG_9999.JPG");
    DeviceProviderTestAccess::setItems(*s.device, items + QList<MediaItemPtr>{bystander});
    for (const QString& name : c.hostDeletes)
        s.host.gone << name;

    const QList<MediaItemPtr> failed = s.run(s.device->deleteItems(items));

    EXPECT_EQ(paths(failed), c.failed);
    // The library keeps the failed items and the items not asked for.
    EXPECT_EQ(paths(s.device->items()), c.failed + QStringList{bystander->path});
    EXPECT_EQ(paths(s.device->deletedCompanions()), c.companions);
    EXPECT_EQ(s.device->deletedCompanionPaths(), c.companions);
    // The exact order matters: a video is looked up first and removed only if it is there. An
    // empty list means that no plain file was touched.
    EXPECT_EQ(s.backend->calls, c.backendCalls);
    // Holds for the cases with failures as well: items the host merely leaves out give no message.
    EXPECT_EQ(s.device->deleteMessage(), std::nullopt);
    EXPECT_EQ(s.device->deleteMessageText(), QString());
}

// An item counts as gone when its still is reported. If only IMG_0002.HEIC comes back, the video
// is looked up and removed as a file, and the item becomes a companion. If only IMG_0002.MOV comes
// back, the item fails and no file is touched. Each reported name is used up by one item: with
// IMG_0001.JPG in folders 100APPLE and 101APPLE, one report covers the first and the second fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteClaims,
    testing::Values(
        ClaimCase{"Everything",
                  {{"/DCIM/100APPLE/IMG_0001.HEIC", ""}, {"/DCIM/100APPLE/img_0002.jpg", ""}},
                  {},
                  {"IMG_0001.HEIC", "IMG_0002.JPG"},
                  {},
                  {},
                  {}},
        ClaimCase{"LivePhotoBothReported",
                  {{"/DCIM/100APPLE/IMG_0002.HEIC", "/DCIM/100APPLE/IMG_0002.MOV"}},
                  {},
                  {"IMG_0002.HEIC", "IMG_0002.MOV"},
                  {},
                  {},
                  {}},
        ClaimCase{"LivePhotoVideoKeptIsRemovedAsAFile",
                  {{"/DCIM/100APPLE/IMG_0002.HEIC", "/DCIM/100APPLE/IMG_0002.MOV"}},
                  {},
                  {"IMG_0002.HEIC"},
                  {},
                  {"/DCIM/100APPLE/IMG_0002.HEIC"},
                  {"exists /DCIM/100APPLE/IMG_0002.MOV", "remove /DCIM/100APPLE/IMG_0002.MOV"}},
        ClaimCase{"LivePhotoVideoAlreadyGoneIsNoCompanion",
                  {{"/DCIM/100APPLE/IMG_0002.HEIC", "/DCIM/100APPLE/IMG_0002.MOV"}},
                  {"/DCIM/100APPLE/IMG_0002.MOV"},
                  {"IMG_0002.HEIC"},
                  {},
                  {},
                  {"exists /DCIM/100APPLE/IMG_0002.MOV"}},
        ClaimCase{"LivePhotoOnlyVideoReportedFailsAndKeepsTheVideoFile",
                  {{"/DCIM/100APPLE/IMG_0002.HEIC", "/DCIM/100APPLE/IMG_0002.MOV"}},
                  {},
                  {"IMG_0002.MOV"},
                  {"/DCIM/100APPLE/IMG_0002.HEIC"},
                  {},
                  {}},
        ClaimCase{"SameNameInTwoFoldersCountsOnlyTheFirst",
                  {{"/DCIM/100APPLE/IMG_0001.JPG", ""}, {"/DCIM/101APPLE/IMG_0001.JPG", ""}},
                  {},
                  {"IMG_0001.JPG"},
                  {"/DCIM/101APPLE/IMG_0001.JPG"},
                  {},
                  {}},
        ClaimCase{"PartialDeleteHasNoReason",
                  {{"/DCIM/100APPLE/IMG_0001.JPG", ""},
                   {"/DCIM/100APPLE/IMG_0002.JPG", ""},
                   {"/DCIM/100APPLE/IMG_0003.JPG", ""}},
                  {},
                  {"IMG_0002.JPG"},
                  {"/DCIM/100APPLE/IMG_0001.JPG", "/DCIM/100APPLE/IMG_0003.JPG"},
                  {},
                  {}}),
    [](const testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.name); });

TEST(DeleteItems, SendsEveryFileOnceWithItsCaptureMonth) {
    Session s;
    auto live = s.item("/DCIM/100APPLE/IMG_0002.HEIC", "/DCIM/100APPLE/IMG_0002.MOV");
    auto listed = s.item("/DCIM/100APPLE/IMG_0003.JPG");
    // Without a capture date the modification date decides the month, here November 2023.
    listed->created.reset();
    listed->modified = QDateTime(QDate(2023, 11, 30), QTime(12, 0));
    auto undated = s.item("/DCIM/101APPLE/IMG_0004.PNG");
    undated->created.reset();
    // Has the same name as the item above but lies in another folder. The request carries names
    // without folders, so this one must not add a second entry.
    auto twin = s.item("/DCIM/101APPLE/IMG_0003.JPG");

    s.run(s.device->deleteItems({live, listed, undated, twin}));

    // An assertion, not an expectation, because the element access below needs a call to be there.
    ASSERT_EQ(s.host.deleteCalls.size(), 1u);
    // The listed size goes with each photo; a motion video's is not listed.
    const auto entry = [](const char* name, const char* month, qint64 size = -1) {
        // A size below zero leaves the key out altogether. The maps are compared whole, so a size
        // sent along with the video would fail the test.
        QVariantMap map{{"name", name}, {"month", month}};
        if (size >= 0)
            map.insert("size", size);
        return QVariant(map);
    };
    // Four items and one video make five files but four entries, since the twin's name is already
    // in the list. The months are 202403 from 9 March 2024, 202311 from 30 November 2023, and an
    // empty text for the item with no date at all.
    EXPECT_EQ(s.host.deleteCalls[0], (QVariantList{entry("IMG_0002.HEIC", "202403", 100), entry("IMG_0002.MOV", "202403"),
                                                   entry("IMG_0003.JPG", "202311", 100), entry("IMG_0004.PNG", "", 100)}));
    EXPECT_EQ(s.host.deleteUdids, QStringList{kUdid});
}

TEST(DeleteItems, NotifiesAtStartAtEndAndAtMostEvery250Milliseconds) {
    Session s;
    QList<MediaItemPtr> items;
    for (int i = 1; i <= 6; ++i) {
        // Every item has a video the host does not report, so each one costs a lookup of 100 ms
        // after the reply.
        items << s.item(QStringLiteral("/DCIM/100APPLE/IMG_%1.HEIC").arg(i),
                        QStringLiteral("/DCIM/100APPLE/IMG_%1.MOV").arg(i));
        s.host.gone << QStringLiteral("IMG_%1.HEIC").arg(i);
    }
    DeviceProviderTestAccess::setItems(*s.device, items);
    // Each companion removal takes 100 ms: 600 ms in all.
    s.backend->existsTakes = 100ms;
    const int revision = s.device->libraryRevision();
    std::vector<std::pair<std::chrono::milliseconds, qsizetype>> notifications;  // time, items left
    QObject::connect(s.device.get(), &DeviceProvider::changed,
                     [&] { notifications.emplace_back(s.clock.now(), s.device->items().size()); });

    // Steps of 10 ms divide the 100 ms lookups evenly, so the recorded times are exact. The whole
    // run needs about 60 rounds, far below the limit in run().
    EXPECT_TRUE(s.run(s.device->deleteItems(items), 10ms).isEmpty());

    // Start, after item 3 (300 ms), after item 6 (600 ms, 300 since), end.
    using Seen = std::vector<std::pair<std::chrono::milliseconds, qsizetype>>;
    // Items 1 and 2 end at 100 and 200 ms, under the 250 ms limit, so they stay silent. Items 4
    // and 5 are only 100 and 200 ms after the notification at 300 ms. The closing one is sent
    // regardless of the limit, which is why 600 ms appears twice.
    EXPECT_EQ(notifications, (Seen{{0ms, 6}, {300ms, 3}, {600ms, 0}, {600ms, 0}}));
    // The revision rises once for the whole run, not with each notification.
    EXPECT_EQ(s.device->libraryRevision(), revision + 1);
    EXPECT_EQ(s.device->deletedCompanions().size(), 6);
}

TEST(DeleteItems, HostWithoutTheChannelFailsEveryItemAsUnsupported) {
    Session s(false);
    const QList<MediaItemPtr> items = s.numbered(3);

    // The lists hold shared pointers, so this compares the objects themselves: the caller gets
    // back the very items it passed in.
    EXPECT_EQ(s.run(s.device->deleteItems(items)), items);
    EXPECT_EQ(s.device->deleteMessage(), QStringLiteral("unsupported"));
    EXPECT_EQ(s.device->deleteMessageText(), QStringLiteral("unsupported"));
    EXPECT_EQ(s.device->items(), items);
    // Videos and stills are left alone when the host cannot delete; there is no fallback to plain
    // file removal.
    EXPECT_TRUE(s.backend->calls.isEmpty());
}

TEST(DeleteItems, RetryDeletesOnlyWhatFailedWithItsOwnTotal) {
    Session s;
    const QList<MediaItemPtr> items = s.numbered(10);
    for (int i = 1; i <= 7; ++i)
        s.host.gone << QStringLiteral("IMG_%1.JPG").arg(i);

    const QList<MediaItemPtr> failed = s.run(s.device->deleteItems(items));
    // mid(7) skips the seven deleted items and leaves IMG_8 to IMG_10.
    ASSERT_EQ(paths(failed), paths(items.mid(7)));
    EXPECT_EQ(s.device->items(), failed);

    // Only IMG_8 gets a reason. The other two are not mentioned in the reply, so their reason must
    // read as empty.
    s.host.reasons = {{"IMG_8.JPG", "ambiguous"}};
    s.run(s.device->deleteItems(failed));
    EXPECT_EQ(s.device->deleteReasonFor(items[7]->path), QStringLiteral("ambiguous"));
    EXPECT_EQ(s.device->deleteReasonFor(items[8]->path), QString());

    s.host.gone << "IMG_8.JPG" << "IMG_9.JPG" << "IMG_10.JPG";
    std::vector<std::pair<int, int>> progress;
    const QList<MediaItemPtr> again =
        s.run(s.device->deleteItems(failed, [&](int done, int total) { progress.emplace_back(done, total); }));

    EXPECT_TRUE(again.isEmpty());
    // The total is the 3 items of this retry, not the 10 of the first run, and done rises by one
    // for each item.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(s.host.deleteCalls.back().size(), 3);
    EXPECT_TRUE(s.device->items().isEmpty());
}

TEST(DeleteItems, ClearsTheLastRunsDetailsAndIgnoresAFailingFileRemoval) {
    Session s;
    auto live = s.item("/DCIM/100APPLE/IMG_0002.HEIC", "/DCIM/100APPLE/IMG_0002.MOV");
    auto other = s.item("/DCIM/100APPLE/IMG_0003.HEIC", "/DCIM/100APPLE/IMG_0003.MOV");
    DeviceProviderTestAccess::setItems(*s.device, {live, other});
    s.host.gone = {"IMG_0002.HEIC"};
    s.run(s.device->deleteItems({live}));
    // Makes sure there is a companion to forget; otherwise the empty list at the end would prove
    // nothing about the second run.
    ASSERT_EQ(s.device->deletedCompanions(), QList<MediaItemPtr>{live});

    // The next run starts afresh; its video removal fails, which only means
    // no companion: the still went, so the item is deleted.
    s.host.gone = {"IMG_0003.HEIC"};
    s.backend->removeThrows = true;
    EXPECT_TRUE(s.run(s.device->deleteItems({other})).isEmpty());
    // Empty for two reasons: the companion of the first run was cleared, and the video whose
    // removal threw is not counted.
    EXPECT_TRUE(s.device->deletedCompanions().isEmpty());
    EXPECT_TRUE(s.device->items().isEmpty());
}

TEST(DeleteItems, WithoutAnOpenLibraryNothingCountsAsDeleted) {
    Session s;
    const QList<MediaItemPtr> items = s.numbered(2);
    s.host.gone = {"IMG_1.JPG", "IMG_2.JPG"};
    // Only the backend goes; the UDID stays set. The missing backend alone must be enough to stop
    // the delete.
    DeviceProviderTestAccess::setBackend(*s.device, nullptr);
    const int revision = s.device->libraryRevision();
    int notifications = 0;
    QObject::connect(s.device.get(), &DeviceProvider::changed, [&] { ++notifications; });

    EXPECT_EQ(s.run(s.device->deleteItems(items)), items);
    EXPECT_EQ(s.run(s.device->_deleteAfterTransfer(kUdid, items)), 0);
    // An empty request has nothing that could fail, so it answers with an empty list, and like the
    // calls above it sends nothing and notifies no one.
    EXPECT_TRUE(s.run(s.device->deleteItems({})).isEmpty());
    EXPECT_TRUE(s.host.deleteCalls.empty());
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(s.device->libraryRevision(), revision);
}

TEST(DeleteItems, AResetDuringTheCallLeavesTheNextLibraryAloneAndForgetsAvailability) {
    Session s;
    auto live = s.item("/DCIM/100APPLE/IMG_0002.HEIC", "/DCIM/100APPLE/IMG_0002.MOV");
    DeviceProviderTestAccess::setItems(*s.device, {live});
    s.host.gone = {"IMG_0002.HEIC"};
    s.host.hold = true;
    // Asks once beforehand so that there is a known answer for the reset to forget. The held
    // replies do not affect this call.
    ASSERT_TRUE(s.run(s.device->deleteService()->available(kUdid)));
    std::optional<QList<MediaItemPtr>> failed;
    // Started with store() and not with run(), because the reply is held and run() would use up
    // its rounds waiting for it.
    store(s.device->deleteItems({live}), &failed);
    s.clock.advance(0ms);
    // Proves that the delete is under way before the reset, which is the situation this test is
    // about.
    ASSERT_EQ(s.host.held.size(), 1u);

    // The phone goes; another library opens with an item at the same path.
    s.run(resetDevice(*s.device));
    EXPECT_FALSE(s.device->deleteService()->knownAvailable(kUdid));  // asked again next time
    auto next = std::make_shared<RecordingBackend>();
    // The new phone has a video at the same path, so a late cleanup aimed at the wrong phone would
    // find it and show up in next->calls.
    next->files.insert(*live->pairedVideo, "v");
    DeviceProviderTestAccess::setBackend(*s.device, next);
    // Equal path and name but a different object. The list comparison below goes by pointer, so it
    // notices if this item is dropped or replaced.
    auto same = std::make_shared<MediaItem>(live->path, live->name, 100, MediaType::photo);
    DeviceProviderTestAccess::setItems(*s.device, {same});
    s.host.release();
    s.clock.advance(0ms);

    ASSERT_TRUE(failed.has_value());
    // The host did report the still, so the old request counts as done even though its library is
    // gone.
    EXPECT_TRUE(failed->isEmpty());
    EXPECT_EQ(s.device->items(), QList<MediaItemPtr>{same});
    EXPECT_TRUE(next->calls.isEmpty());
    EXPECT_TRUE(s.backend->calls.isEmpty());
}

TEST(DeleteAfterTransfer, AnswersTheNumberDeleted) {
    Session s;
    const QList<MediaItemPtr> items = s.numbered(10);
    for (int i = 1; i <= 8; ++i)
        s.host.gone << QStringLiteral("IMG_%1.JPG").arg(i);

    EXPECT_EQ(s.run(s.device->_deleteAfterTransfer(kUdid, items)), 8);
    EXPECT_EQ(paths(s.device->items()), paths(items.mid(8)));
    EXPECT_EQ(s.run(s.device->_deleteAfterTransfer(kUdid, {})), 0);
    // Still the one call from the first run: the empty list was answered without asking the host.
    EXPECT_EQ(s.host.deleteCalls.size(), 1u);
}

// Copied from one phone while another phone's library is open (or none):
// nothing is deleted and every item counts as not deleted.
TEST(DeleteAfterTransfer, DeletesOnlyOnThePhoneTheItemsWereCopiedFrom) {
    Session s;
    const QList<MediaItemPtr> items = s.numbered(2);
    s.host.gone = {"IMG_1.JPG", "IMG_2.JPG"};
    // The host would delete both names, so the 0 shows that the provider compared the UDIDs before
    // sending anything.
    EXPECT_EQ(s.run(s.device->_deleteAfterTransfer(QStringLiteral("00008101-000000000000001E"), items)), 0);
    EXPECT_EQ(s.run(s.device->_deleteAfterTransfer(QString(), items)), 0);
    EXPECT_TRUE(s.host.deleteCalls.empty());
    EXPECT_EQ(s.device->items(), items);
    // The same phone, its UDID written without the dash.
    EXPECT_EQ(s.run(s.device->_deleteAfterTransfer(QStringLiteral("00008030001a2b3c4d5e802e"), items)), 2);
}

TEST(DeleteAfterTransfer, IsTheTransferEnginesHook) {
    Session s;
    corvane::ScratchDir dest;
    const QList<MediaItemPtr> items = s.numbered(3);
    // The listed size is still 100 while the file is now empty, so the copy cannot match the
    // listing.
    s.backend->files[items[2]->path] = "";  // cannot be copied: stays on the phone
    s.host.gone = {"IMG_1.JPG", "IMG_3.JPG"};  // the host would delete IMG_3 too
    // The engine is given its own backend and UDID here; the test access class sets only the
    // provider's.
    s.device->transfers()->setBackend(s.backend, kUdid);
    TransferOptions options;
    options.destination = dest.path();
    options.deleteAfter = true;

    TransferJob* job = s.device->transfers()->enqueue(items, options);
    // Waits up to 10 seconds of real time. Qt's event loop runs between the checks, and each check
    // moves the virtual clock by 10 ms, so work that depends on either one can go on.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            s.clock.advance(10ms);
            return job->status() != TransferStatus::running && job->status() != TransferStatus::queued;
        },
        10000));

    EXPECT_EQ(job->status(), TransferStatus::completed);
    EXPECT_EQ(job->udid(), kUdid);
    // IMG_1 and IMG_2 were copied and sent, but the host reports only IMG_1. IMG_3 was never sent,
    // although the host would have reported it, so the count is 1.
    EXPECT_EQ(job->deletedCount(), 1);
    ASSERT_EQ(s.host.deleteCalls.size(), 1u);
    EXPECT_EQ(s.host.deleteCalls[0].size(), 2);  // only the two copied items
    EXPECT_EQ(paths(s.device->items()), paths(items.mid(1)));
}

TEST(CaptureMonth, LocalYearAndMonthOfTheBestDate) {
    test::ScopedEnv env;
    env.set("TZ", "Asia/Tehran");
    struct Row {
        std::optional<QDateTime> created, modified;
        const char* month;
    };
    // Built after the zone is set, because a QDateTime without a zone is read as local time.
    const QDateTime march(QDate(2024, 3, 9), QTime(10, 0));
    // The capture date wins over the modification date when both are set. The year is padded to
    // four digits, so February 987 gives 098702 and the text keeps its six characters.
    const std::vector<Row> rows = {
        {std::nullopt, std::nullopt, ""},
        {march, QDateTime(QDate(2023, 11, 30), QTime(12, 0)), "202403"},
        {std::nullopt, QDateTime(QDate(2023, 11, 30), QTime(12, 0)), "202311"},
        {QDateTime(QDate(987, 2, 1), QTime(12, 0)), std::nullopt, "098702"},
        // 22:30 UTC on 31 March is already April in Tehran (+03:30).
        {QDateTime(QDate(2024, 3, 31), QTime(22, 30), Qt::UTC), std::nullopt, "202404"},
    };
    for (const Row& row : rows) {
        MediaItem item("/DCIM/100APPLE/IMG_0001.JPG", "IMG_0001.JPG", 0, MediaType::photo);
        item.created = row.created;
        item.modified = row.modified;
        // Called directly as a static function, so this check needs no session and no host.
        EXPECT_EQ(DeviceProvider::_captureMonth(item), QString::fromLatin1(row.month))
            << (row.created ? row.created->toString(Qt::ISODate).toStdString() : "-");
    }
}
