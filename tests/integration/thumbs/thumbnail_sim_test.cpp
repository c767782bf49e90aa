// The thumbnail service against the simulated phone: real afcclient runs,
// real JPEG/HEIC/MOV files, the phone's own thumbnail store, ffmpeg through
// the tool runner.
#include "test_paths.h"
#include "core/async/task_future.h"
#include "core/platform/scratch_dir.h"
#include "services/afc_backend.h"
#include "services/binary_locator.h"
#include "services/media_scanner.h"
#include "services/process_runner.h"
#include "services/thumbnail_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <QCoroFuture>
#include <QCoroTask>

#include <gtest/gtest.h>

#include <vips/vips.h>

using namespace corvane;
using Result = std::optional<QString>;

namespace {

// Runs one simulator command to its end and returns what it printed, trimmed. A command that does
// not start, exceeds five minutes or exits with another code than 0 gives an empty string.
QString run(const QStringList& arguments) {
    QProcess sim;
    sim.start(QStringLiteral(CORVANE_BIN_DIR "/phone-sim"), arguments);
    if (!sim.waitForFinished(300000) || sim.exitCode() != 0) {
        sim.kill();
        return {};
    }
    return QString::fromUtf8(sim.readAllStandardOutput()).trimmed();
}

// A file that cannot be opened reads as empty bytes instead of stopping the test.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives 0 for a file libvips cannot open, which can never equal the expected thumbnail size, so a
// broken image fails the comparison. The error buffer is cleared because libvips otherwise keeps
// adding to it.
int longerSide(const QString& path) {
    VipsImage* image = vips_image_new_from_file(QFile::encodeName(path).constData(), nullptr);
    if (!image) {
        vips_error_clear();
        return 0;
    }
    const int side = std::max(image->Xsize, image->Ysize);
    g_object_unref(image);
    return side;
}

// A coroutine so that the scanner lives in its frame until the walk is done; returning the walk
// from a plain function would destroy the scanner while it is still in use.
QCoro::Task<QList<MediaItemPtr>> scan(AfcBackend* backend) {
    MediaScanner scanner(backend);
    auto walk = scanner.scan({}, {});
    co_return co_await walk;
}

// Turns a future into a task that `QCoro::waitFor` can run. The future is taken by value, so the
// frame holds its own handle while suspended.
QCoro::Task<Result> settle(QFuture<Result> future) {
    co_return co_await future;
}

// One simulated phone for the whole file; each test has its own cache.
class ThumbnailSimTest : public ::testing::Test {
protected:
    // The order matters: the folder must exist before the simulator fills it, and the phone's
    // identifier must be known before a test builds its members, since `locator` and `service`
    // read `dir` and `udid` when they are constructed.
    static void SetUpTestSuite() {
        dir = new corvane::ScratchDir();
        ASSERT_TRUE(dir->isValid());
        ASSERT_TRUE(QDir().mkpath(dir->filePath("phones")));
        run({QStringLiteral("tools"), dir->filePath("bin")});
        udid = run({QStringLiteral("make"), dir->filePath("phones"), "--photos", "6", "--heic", "2", "--videos", "2",
                    "--thumbs", "0.5", "--size", "1024x768", "--seed", "1"});
        ASSERT_FALSE(udid.isEmpty());
        qputenv("PHONE_SIM_DIR", QFile::encodeName(dir->filePath("phones")));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    // Runs after all members are constructed, so the service starts without a backend and is
    // handed one here, once the phone is known to be attached again.
    void SetUp() override {
        ASSERT_TRUE(cache.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        // The phone is shared by all tests, and one of them detaches it. Clearing that here makes
        // the tests independent of the order they run in.
        ASSERT_TRUE(run({QStringLiteral("unset"), dir->filePath("phones"), udid, "attached"}).isEmpty());
        backend = AfcBackend::create(&runner, udid);
        ASSERT_TRUE(backend);
        service.setBackend(backend.get());
        items = QCoro::waitFor(scan(backend.get()));
        // 6 photos and 2 videos make 8; the 2 HEIC files are among the 6 photos, not added to
        // them.
        ASSERT_EQ(items.size(), 8);
    }
    // The cache folder is deleted with the fixture right after this, so the variable must not go
    // on pointing to it.
    void TearDown() override { qunsetenv("XDG_CACHE_HOME"); }

    // Where a phone path lies on this machine's disk. The path must begin with a slash, as nothing
    // is put between it and `media`.
    QString media(const QString& phonePath) const {
        return dir->filePath(QStringLiteral("phones/") + udid + QStringLiteral("/media") + phonePath);
    }
    // The store has a folder named after each media file, with the picture inside:
    // `/DCIM/100APPLE/A.JPG` gives `/PhotoData/Thumbnails/V2/DCIM/100APPLE/A.JPG/5005.JPG` below
    // the phone's media folder.
    QString storeThumbnail(const MediaItem& item) const {
        return media(QStringLiteral("/PhotoData/Thumbnails/V2") + item.path + QStringLiteral("/5005.JPG"));
    }

    static corvane::ScratchDir* dir;
    static QString udid;
    corvane::ScratchDir cache;
    // Declaration order is a rule here: the runner holds a pointer to the locator, and the service
    // one to the runner and the backend. Members are destroyed in reverse, so the service goes
    // before what it points to.
    BinaryLocator locator{dir->filePath("bin")};
    ProcessRunner runner{&locator};
    std::unique_ptr<AfcBackend> backend;
    ThumbnailService service{udid, &runner};
    QList<MediaItemPtr> items;
};

corvane::ScratchDir* ThumbnailSimTest::dir = nullptr;
QString ThumbnailSimTest::udid;

}  // namespace

TEST_F(ThumbnailSimTest, EveryItemGetsItsThumbnailFromTheExpectedSource) {
    // Every request is started before the first one is awaited, so the service has all eight to
    // handle together. `pending[i]` belongs to `items[i]`.
    QList<QFuture<Result>> pending;
    for (const MediaItemPtr& item : items)
        pending << toFuture(service.thumbnail(item));
    // Seed 1 gives every route: phone thumbnails for some items of each
    // kind, and a HEIC, a video and JPEGs without one.
    int fromStore = 0, converted = 0, videoFrames = 0, originals = 0;
    for (int i = 0; i < items.size(); ++i) {
        const MediaItem& item = *items[i];
        const Result result = QCoro::waitFor(settle(pending[i]));
        SCOPED_TRACE(item.path.toStdString());
        ASSERT_TRUE(result);
        const QString key = ThumbnailService::keyFor(item.path);
        // Asked first because a video or HEIC may also have a thumbnail on the phone, and that one
        // wins over making a new one.
        if (QFileInfo::exists(storeThumbnail(item))) {
            // The phone's own thumbnail, copied as it is.
            ++fromStore;
            EXPECT_EQ(*result, service.cacheDir() + "/" + key + ".jpg");
            EXPECT_EQ(contents(*result), contents(storeThumbnail(item)));
        } else if (item.type == MediaType::video || item.isHeic()) {
            // A video frame from ffmpeg, or the HEIC resized by the image layer.
            ++(item.type == MediaType::video ? videoFrames : converted);
            EXPECT_EQ(*result, service.cacheDir() + "/" + key + ".jpg");
            EXPECT_EQ(longerSide(*result), ThumbnailService::kThumbnailSize);
        } else {
            // A small JPEG is its own thumbnail.
            ++originals;
            EXPECT_EQ(*result, service.fullDir() + "/" + key + item.extension());
            EXPECT_EQ(contents(*result), contents(media(item.path)));
            // The picture itself stays in the full-size folder; the cache folder only gets an
            // `.orig` marker under the same key.
            EXPECT_TRUE(QFileInfo::exists(service.cacheDir() + "/" + key + ".orig"));
        }
    }
    // Without these a phone that lacks one kind of item would pass, as the checks of that branch
    // would never have run.
    EXPECT_GT(fromStore, 0);
    EXPECT_GT(converted, 0);
    EXPECT_GT(videoFrames, 0);
    EXPECT_GT(originals, 0);
    EXPECT_EQ(service.deviceThumbsState(), ThumbnailService::DeviceThumbsState::available);
    EXPECT_EQ(QDir(service.fullDir()).entryList({QStringLiteral("*.part")}), QStringList());
}

// Both requests are made before either is awaited, so the second arrives while the first is
// unfinished and has to share its copy.
TEST_F(ThumbnailSimTest, ConcurrentRequestsForOneFullSizeFileCopyItOnce) {
    const QString root = dir->filePath("phones");
    // The scan in `SetUp` has already used the tools, so only the difference counts: two requests
    // may raise the number by exactly one.
    const int before = run({QStringLiteral("get"), root, udid, "calls"}).toInt();
    const MediaItemPtr first = items.front();
    auto a = toFuture(service.original(first));
    auto b = toFuture(service.original(first));
    const Result copied = QCoro::waitFor(settle(a));
    ASSERT_TRUE(copied);
    // Equal results mean both callers were given the same path.
    EXPECT_EQ(QCoro::waitFor(settle(b)), copied);
    EXPECT_EQ(contents(*copied), contents(media(first->path)));
    EXPECT_EQ(run({QStringLiteral("get"), root, udid, "calls"}).toInt(), before + 1);
}

TEST_F(ThumbnailSimTest, PulledPhoneGivesMissMarkersAndLeavesNoPartialFiles) {
    // Detached only after `SetUp` has scanned, so the items are known but none of their files can
    // be fetched. The next `SetUp` attaches the phone again.
    ASSERT_TRUE(run({QStringLiteral("set"), dir->filePath("phones"), udid, "attached", "0"}).isEmpty());
    for (const MediaItemPtr& item : items) {
        // An empty result is the expected answer: a phone that is gone is reported as no
        // thumbnail, not as an exception.
        EXPECT_EQ(QCoro::waitFor(service.thumbnail(item)), Result()) << item->path.toStdString();
        EXPECT_TRUE(QFileInfo::exists(service.cacheDir() + "/" + ThumbnailService::keyFor(item->path) + ".miss"));
    }
    EXPECT_EQ(QDir(service.fullDir()).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(service.cacheDir()).entryList({QStringLiteral("*.jpg")}), QStringList());
}
