/*
 * Runs the thumbnail service against a local folder posing as the phone, with real image
 * conversion and a cache inside a scratch folder. A test puts files on the fake phone, asks the
 * service for thumbnails, originals or previews, and then checks the returned path, the files in
 * the cache, the paths the phone was asked for and the number of resizes. Single calls are run to
 * their end with waitFor. Calls that must overlap are started through toFuture first and awaited
 * afterwards.
 */
#include "core/async/task_future.h"
#include "core/platform/scratch_dir.h"
#include "core/platform/vips_image_converter.h"
#include "fake_afc_backend.h"
#include "services/thumbnail_service.h"
#include "test_images.h"
#include "ui/controls/thumb_memo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <QCoroFuture>
#include <QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;
using corvane::ImageConverter;
using corvane::MediaItem;
using corvane::MediaItemPtr;
using corvane::MediaType;
using corvane::ThumbMemo;
using corvane::ThumbnailService;
using corvane::VipsImageConverter;
using corvane::test::FakeAfcBackend;
using State = ThumbnailService::DeviceThumbsState;
using Result = std::optional<QString>;
namespace t = corvane::test;

namespace {

// The real image layer, counting its resizes.
class CountingConverter : public ImageConverter {
public:
    // Counts calls to resize alone, including those that fail. JPEG conversions and video frames
    // pass through uncounted.
    int resizes = 0;
    QCoro::Task<bool> resize(QString source, QString target, int maxSize) override {
        ++resizes;
        auto run = inner.resize(source, target, maxSize);
        co_return co_await run;
    }
    QCoro::Task<bool> convertToJpeg(QString source, QString target, int quality) override {
        auto run = inner.convertToJpeg(source, target, quality);
        co_return co_await run;
    }
    QCoro::Task<std::optional<QString>> videoFrame(QString source, QString target, int maxSize) override {
        auto run = inner.videoFrame(source, target, maxSize);
        co_return co_await run;
    }
    VipsImageConverter inner;
};

// Wraps a future in a task so that QCoro::waitFor can run the event loop until it is done. The
// future is taken by value and so lives in the coroutine frame.
QCoro::Task<Result> awaitFuture(QFuture<Result> future) {
    co_return co_await future;
}

// The error text of a task, empty when it succeeded (waitFor itself does not
// pass errors on).
QCoro::Task<QString> errorOf(QCoro::Task<Result> task) {
    // The await has to be inside the try block, because a task rethrows its stored exception at
    // that point.
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

// Copies of a QFuture share one result, so the caller can still read its own future afterwards.
Result wait(QFuture<Result> future) {
    return QCoro::waitFor(awaitFuture(future));
}

// The name is the part after the last slash, "IMG_1.MOV" for "/DCIM/IMG_1.MOV". The type is not
// worked out from the extension: without the second argument even a .MOV is a photo.
MediaItemPtr item(const QString& path, MediaType type = MediaType::photo) {
    return std::make_shared<MediaItem>(path, path.section(QLatin1Char('/'), -1), 0, type);
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value is read in the initialisers, before the body overwrites it. The name is kept
    // as a pointer, so it must outlive the object, as a string literal does.
    ScopedEnv(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    // Tells an unset variable from one set to nothing, since qgetenv returns an empty array for
    // both.
    bool had_;
};

class ThumbnailServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        // Set before the service exists, so that its cache paths lead into the scratch folder and
        // not into the user's own cache.
        cacheEnv = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", QFile::encodeName(temp.filePath("cache")));
        phone = std::make_unique<FakeAfcBackend>(temp.filePath("phone"));
        converter = std::make_shared<CountingConverter>();
        service = makeService();
    }

    // Every service made here has the same device id, phone and converter. A second one therefore
    // finds the first one's cache files but starts with no state in memory.
    std::unique_ptr<ThumbnailService> makeService() {
        auto s = std::make_unique<ThumbnailService>(QStringLiteral("UDID-1"), nullptr, converter);
        s->setBackend(phone.get());
        return s;
    }
    Result thumbnail(const MediaItemPtr& i) { return QCoro::waitFor(service->thumbnail(i)); }
    // Builds the name of a cache file from the hash of the phone path and does not check that the
    // file exists. The suffix tells the kinds apart: ".jpg" for a thumbnail, ".orig" and ".miss"
    // for markers, "_preview.jpg" for a preview.
    QString cached(const QString& path, const char* suffix) {
        return service->cacheDir() + QLatin1Char('/') + ThumbnailService::keyFor(path) + QLatin1String(suffix);
    }
    QString local(const char* name) { return temp.filePath(QString::fromLatin1(name)); }

    // Members are destroyed from the last to the first: the service goes before the phone it
    // points to, and the environment is restored before the folder is removed.
    corvane::ScratchDir temp;
    std::unique_ptr<ScopedEnv> cacheEnv;
    std::unique_ptr<FakeAfcBackend> phone;
    std::shared_ptr<CountingConverter> converter;
    std::unique_ptr<ThumbnailService> service;
};

}  // namespace

// Cache files are named by these keys, so a change in the hash would make files already cached
// impossible to find. With the top bit cleared the first digit is at most 7.
TEST(ThumbnailKey, IsFnv1aWithTheTopBitClearedIn16LowerCaseHexDigits) {
    const struct {
        const char* path;
        const char* key;
    } cases[] = {
        {"", "4bf29ce484222325"},
        {"/DCIM/100APPLE/IMG_0001.HEIC", "54bada69f4e3f4e0"},
        {"/DCIM/100APPLE/IMG_0081.JPG", "0046b1b2b59e5b9e"},  // leading zeros kept
        {"/DCIM/100APPLE/\xd0\xa4\xd0\xbe\xd1\x82\xd0\xbe.JPG", "680ee4aa175225be"},  // UTF-8 bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThumbnailService::keyFor(QString::fromUtf8(c.path)), QLatin1String(c.key)) << c.path;
}

TEST_F(ThumbnailServiceTest, PhoneThumbnailIsUsedAndAZeroLengthCachedFileIsRemade) {
    const auto photo = item(QStringLiteral("/DCIM/100APPLE/IMG_0001.HEIC"));
    phone->put(QStringLiteral("/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.HEIC/5005.JPG"), "thumb-bytes");
    // A zero-length ".jpg" left in the cache does not count as a thumbnail.
    QDir().mkpath(service->cacheDir());
    // Opening the temporary QFile creates the empty file, and its destructor closes it at the end
    // of the statement.
    QFile(cached(photo->path, ".jpg")).open(QIODevice::WriteOnly);

    EXPECT_EQ(thumbnail(photo), Result(cached(photo->path, ".jpg")));
    // The 11 bytes of "thumb-bytes" arrive unchanged, although they are no image: a phone
    // thumbnail is stored without being decoded.
    EXPECT_EQ(QFileInfo(cached(photo->path, ".jpg")).size(), 11);
    EXPECT_EQ(service->deviceThumbsState(), State::available);
    EXPECT_EQ(service->deviceThumbVersion(), QStringLiteral("V2"));
    // Found in the cache from now on, without asking the phone.
    phone->requested.clear();
    EXPECT_EQ(thumbnail(photo), Result(cached(photo->path, ".jpg")));
    EXPECT_TRUE(phone->requested.isEmpty());
}

TEST_F(ThumbnailServiceTest, SmallJpegIsItsOwnThumbnailAndComesBackThroughTheOrigMarker) {
    const auto photo = item(QStringLiteral("/DCIM/100APPLE/IMG_0002.JPG"));
    ASSERT_TRUE(t::writeImage(local("small.jpg"), 1200, 900));
    QFile small(local("small.jpg"));
    ASSERT_TRUE(small.open(QIODevice::Append));
    // The zeros follow the end of the JPEG data, where decoders ignore them, and bring the file to
    // exactly 1000000 bytes.
    small.write(QByteArray(1000000 - small.size(), '\0'));  // about 1 MB, a valid JPEG
    small.close();
    phone->putFile(photo->path, local("small.jpg"));

    const QString full = service->fullDir() + QLatin1Char('/') + ThumbnailService::keyFor(photo->path) + ".jpg";
    EXPECT_EQ(thumbnail(photo), Result(full));
    EXPECT_TRUE(QFileInfo::exists(cached(photo->path, ".orig")));
    EXPECT_EQ(converter->resizes, 0);

    // A new service on the same cache: the marker leads to the downloaded
    // file without a conversion or a phone request.
    service = makeService();
    // Cleared so that a request made by the new service would show up in the list.
    phone->requested.clear();
    EXPECT_EQ(thumbnail(photo), Result(full));
    EXPECT_TRUE(phone->requested.isEmpty());
    EXPECT_EQ(converter->resizes, 0);
}

TEST_F(ThumbnailServiceTest, LargeAndHeicPhotosAreResizedAndFailuresGetAMissMarker) {
    ASSERT_TRUE(t::writeImage(local("large.jpg"), 1600, 1200));
    QFile padded(local("large.jpg"));
    ASSERT_TRUE(padded.open(QIODevice::Append));
    // Adding the whole limit puts the file above it however small the encoder made the image.
    padded.write(QByteArray(ThumbnailService::kSmallPhotoBytes, '\0'));  // too big to be its own thumbnail
    padded.close();
    ASSERT_TRUE(t::writeHeicWithThumbnail(local("good.heic"), 800, 600, 600));
    const auto large = item(QStringLiteral("/DCIM/100APPLE/IMG_0003.JPG"));
    const auto heic = item(QStringLiteral("/DCIM/100APPLE/IMG_0004.HEIC"));
    const auto broken = item(QStringLiteral("/DCIM/100APPLE/IMG_0005.HEIC"));
    phone->putFile(large->path, local("large.jpg"));
    phone->putFile(heic->path, local("good.heic"));
    // Not empty, so the download succeeds and it is the conversion that fails. The missing item
    // further down fails earlier, at the download.
    phone->put(broken->path, QByteArray(2000, 'x'));

    for (const auto& photo : {large, heic}) {
        EXPECT_EQ(thumbnail(photo), Result(cached(photo->path, ".jpg"))) << photo->path.toStdString();
        const auto facts = t::readFacts(cached(photo->path, ".jpg"));
        ASSERT_TRUE(facts);
        EXPECT_EQ(std::max(facts->width, facts->height), ThumbnailService::kThumbnailSize);
    }

    EXPECT_EQ(thumbnail(broken), Result());
    EXPECT_TRUE(QFileInfo::exists(cached(broken->path, ".miss")));
    // Later calls answer at once: no phone request, no conversion.
    const int resizes = converter->resizes;
    phone->requested.clear();
    EXPECT_EQ(thumbnail(broken), Result());
    EXPECT_TRUE(phone->requested.isEmpty());
    EXPECT_EQ(converter->resizes, resizes);

    // An item that cannot be downloaded is remembered as a miss too.
    const auto gone = item(QStringLiteral("/DCIM/100APPLE/IMG_0006.JPG"));
    EXPECT_EQ(thumbnail(gone), Result());
    EXPECT_TRUE(QFileInfo::exists(cached(gone->path, ".miss")));
}

TEST_F(ThumbnailServiceTest, VideoFrameComesFromFfmpegAndWithoutFfmpegTheItemIsAMiss) {
    QProcess maker;
    maker.start(QStringLiteral("ffmpeg"),
                {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=5",
                 "-t", "1", "-pix_fmt", "yuv420p", local("clip.mov")});
    ASSERT_TRUE(maker.waitForFinished(60000));
    ASSERT_EQ(maker.exitCode(), 0);
    const auto video = item(QStringLiteral("/DCIM/100APPLE/IMG_0007.MOV"), MediaType::video);
    const auto other = item(QStringLiteral("/DCIM/100APPLE/IMG_0008.MOV"), MediaType::video);
    phone->putFile(video->path, local("clip.mov"));
    phone->putFile(other->path, local("clip.mov"));

    EXPECT_EQ(thumbnail(video), Result(cached(video->path, ".jpg")));
    const auto facts = t::readFacts(cached(video->path, ".jpg"));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->width, ThumbnailService::kThumbnailSize);

    {
        // The folder is never created, so no ffmpeg is found there. A second item is needed
        // because the first already has a cached thumbnail and would not reach ffmpeg. The block
        // restores PATH at its end.
        ScopedEnv path("PATH", QFile::encodeName(temp.filePath("empty-bin")));
        EXPECT_EQ(thumbnail(other), Result());
    }
    EXPECT_TRUE(QFileInfo::exists(cached(other->path, ".miss")));
}

// The fake phone records a request for an empty file but reports it as not copied, so these items
// fail at the phone store and at the original alike. Seven failures leave the store undecided and
// the eighth turns it off.
TEST_F(ThumbnailServiceTest, EightItemsWithoutPhoneThumbnailTurnThePhoneStoreOff) {
    for (int n = 1; n <= 9; ++n)
        phone->put(QStringLiteral("/DCIM/100APPLE/IMG_%1.JPG").arg(n), QByteArray());  // empty: no download
    for (int n = 1; n <= 7; ++n)
        thumbnail(item(QStringLiteral("/DCIM/100APPLE/IMG_%1.JPG").arg(n)));
    EXPECT_EQ(service->deviceThumbsState(), State::unknown);
    EXPECT_EQ(service->deviceThumbFailures(), 7);
    // Each asked V2 then V1, three names each.
    EXPECT_EQ(phone->requestsUnder(QStringLiteral("/PhotoData/Thumbnails/")), 7 * 6);

    thumbnail(item(QStringLiteral("/DCIM/100APPLE/IMG_8.JPG")));
    EXPECT_EQ(service->deviceThumbsState(), State::unavailable);
    phone->requested.clear();
    thumbnail(item(QStringLiteral("/DCIM/100APPLE/IMG_9.JPG")));
    EXPECT_EQ(phone->requestsUnder(QStringLiteral("/PhotoData/")), 0);
    // The ninth item goes straight to its original, which makes one request in place of seven.
    EXPECT_EQ(phone->requested, QStringList{QStringLiteral("/DCIM/100APPLE/IMG_9.JPG")});
}

TEST_F(ThumbnailServiceTest, OneSuccessPinsTheVersionThatWorked) {
    // Only the older store has this item, under its third name.
    phone->put(QStringLiteral("/PhotoData/Thumbnails/V1/DCIM/100APPLE/IMG_1.JPG/5004.JPG"), "v1");
    // The search goes through three V2 names and then three V1 names, so the hit comes with the
    // sixth request.
    thumbnail(item(QStringLiteral("/DCIM/100APPLE/IMG_1.JPG")));
    EXPECT_EQ(service->deviceThumbsState(), State::available);
    EXPECT_EQ(service->deviceThumbVersion(), QStringLiteral("V1"));

    phone->requested.clear();
    for (int n = 2; n <= 12; ++n)
        thumbnail(item(QStringLiteral("/DCIM/100APPLE/IMG_%1.JPG").arg(n)));
    EXPECT_EQ(service->deviceThumbsState(), State::available);
    EXPECT_EQ(service->deviceThumbFailures(), 0);
    EXPECT_EQ(phone->requestsUnder(QStringLiteral("/PhotoData/Thumbnails/V2/")), 0);
    // Items 2 to 12 are 11 misses, more than the eight that would turn an unproven store off. Each
    // costs three requests, as V2 is no longer tried.
    EXPECT_EQ(phone->requestsUnder(QStringLiteral("/PhotoData/Thumbnails/V1/")), 11 * 3);
}

TEST_F(ThumbnailServiceTest, ConcurrentOriginalsShareOneDownloadAndAtMostTwoRunAtOnce) {
    // The delay makes the fake suspend during a copy. Without it each copy would finish before the
    // next began, and neither sharing nor the limit would be tested.
    phone->delay = 20ms;
    for (int n = 1; n <= 5; ++n)
        phone->put(QStringLiteral("/DCIM/IMG_%1.MOV").arg(n), QByteArray(1000 + n, 'v'));

    const auto first = item(QStringLiteral("/DCIM/IMG_1.MOV"), MediaType::video);
    auto a = corvane::toFuture(service->original(first));
    // A different item object with the same path, so the sharing has to go by path and not by
    // pointer.
    auto b = corvane::toFuture(service->original(item(first->path, MediaType::video)));
    std::vector<QFuture<Result>> others;
    for (int n = 2; n <= 5; ++n)
        others.push_back(corvane::toFuture(service->original(item(QStringLiteral("/DCIM/IMG_%1.MOV").arg(n)))));
    // Six calls for five paths. Downloads still waiting for their turn count as pending too.
    EXPECT_EQ(service->pendingOriginals().size(), 5);

    const Result ra = wait(a);
    EXPECT_EQ(wait(b), ra);
    for (auto& f : others)
        EXPECT_TRUE(wait(f).has_value());
    ASSERT_TRUE(ra);
    EXPECT_EQ(QFileInfo(*ra).size(), 1001);
    EXPECT_TRUE(ra->endsWith(QStringLiteral(".mov")));
    EXPECT_EQ(phone->requested.count(first->path), 1);
    // Exactly two: a lower number would mean that the downloads ran one after another.
    EXPECT_EQ(phone->maxRunning, 2);
    EXPECT_TRUE(service->pendingOriginals().isEmpty());
    EXPECT_EQ(QDir(service->fullDir()).entryList({QStringLiteral("*.part")}), QStringList());
}

TEST_F(ThumbnailServiceTest, PhoneErrorsReachTheCallerAndLeaveNoPartFile) {
    const auto video = item(QStringLiteral("/DCIM/IMG_1.MOV"), MediaType::video);
    phone->put(video->path, "movie");
    phone->throwing << video->path;
    EXPECT_TRUE(QCoro::waitFor(errorOf(service->original(video))).contains(QStringLiteral("device went away")));
    EXPECT_TRUE(service->pendingOriginals().isEmpty());
    // The fake throws before it copies, so neither a finished nor a partial file may be here.
    EXPECT_EQ(QDir(service->fullDir()).entryList(QDir::Files), QStringList());

    // Without phone file access nothing is downloaded.
    service->setBackend(nullptr);
    // With the error gone, the empty results below can only come from the missing backend.
    phone->throwing.clear();
    EXPECT_EQ(QCoro::waitFor(service->original(video)), Result());
    EXPECT_EQ(thumbnail(video), Result());
    // Having no phone says nothing about the item. A marker here would keep answering none after a
    // phone is connected.
    EXPECT_FALSE(QFileInfo::exists(cached(video->path, ".miss")));
}

TEST_F(ThumbnailServiceTest, PreviewShowsJpegsAsTheyAreAndConvertsHeic) {
    ASSERT_TRUE(t::writeImage(local("big.jpg"), 3000, 2000));
    ASSERT_TRUE(t::writeImage(local("plain.heic"), 1000, 750));
    const auto jpeg = item(QStringLiteral("/DCIM/100APPLE/IMG_0010.JPG"));
    const auto heic = item(QStringLiteral("/DCIM/100APPLE/IMG_0011.HEIC"), MediaType::livePhoto);
    phone->putFile(jpeg->path, local("big.jpg"));
    phone->putFile(heic->path, local("plain.heic"));

    const Result shown = QCoro::waitFor(service->preview(jpeg));
    ASSERT_TRUE(shown);
    // The JPEG preview is the downloaded original itself, at its full 3000x2000.
    EXPECT_TRUE(shown->startsWith(service->fullDir()));
    const QString previewFile = cached(heic->path, "_preview.jpg");
    EXPECT_EQ(QCoro::waitFor(service->preview(heic)), Result(previewFile));
    EXPECT_EQ(t::readFacts(previewFile)->width, 1000);  // smaller than the preview size: kept
    const int resizes = converter->resizes;
    EXPECT_EQ(QCoro::waitFor(service->preview(heic)), Result(previewFile));
    EXPECT_EQ(converter->resizes, resizes);
}

TEST_F(ThumbnailServiceTest, ClearCacheEmptiesBothFoldersAndResetsTheStoreState) {
    for (int n = 1; n <= 8; ++n) {
        const auto photo = item(QStringLiteral("/DCIM/IMG_%1.JPG").arg(n));
        // These bytes are no real JPEG, but files this small are kept as their own thumbnail
        // without being decoded. Each still counts as a failure of the phone store, so eight of
        // them turn it off.
        phone->put(photo->path, QByteArray(100 * n, 'j'));
        thumbnail(photo);
    }
    EXPECT_EQ(service->deviceThumbsState(), State::unavailable);
    // Another device's cache counts and goes too.
    ThumbnailService other(QStringLiteral("UDID-2"));
    // The call to cacheDir also creates the folder, which QFile would not do when it opens the
    // file.
    QFile extra(other.cacheDir() + "/x.jpg");
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.write(QByteArray(64, 'x'));
    extra.close();

    // The originals add up to 100 * 36 = 3600 bytes and the other device's file adds 64, so the
    // total is 3664. The ".orig" markers add nothing.
    EXPECT_EQ(QCoro::waitFor(service->cacheSize()), 100 * (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8) + 64);
    QCoro::waitFor(service->clearCache());
    EXPECT_EQ(QCoro::waitFor(service->cacheSize()), 0);
    // Must come before the cacheDir call at the end, which creates the folder again.
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("cache/Corvane/Corvane/thumbs")));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("cache/Corvane/Corvane/full")));
    EXPECT_EQ(service->deviceThumbsState(), State::unknown);
    EXPECT_EQ(service->deviceThumbFailures(), 0);
    // The folders come back on next use.
    EXPECT_TRUE(QFileInfo(service->cacheDir()).isDir());
}

TEST_F(ThumbnailServiceTest, DeviceIdThatIsNotAPlainNameStaysInsideTheCache) {
    ThumbnailService hostile(QStringLiteral("../../escape"));
    // Taken literally, the id would lead from thumbs/../../escape to a folder beside the cache's
    // inner Corvane folder. The device folder must instead sit directly under thumbs.
    EXPECT_EQ(QFileInfo(hostile.cacheDir()).dir().absolutePath(),
              QFileInfo(temp.filePath("cache/Corvane/Corvane/thumbs")).absoluteFilePath());
    EXPECT_EQ(QFileInfo(service->cacheDir()).fileName(), QStringLiteral("UDID-1"));
}

TEST_F(ThumbnailServiceTest, DestroyedServiceEndsPendingWorkWithNone) {
    // Keeps the first phone request unfinished while the service is destroyed. The phone itself
    // lives on, so its copy can still end.
    phone->delay = 20ms;
    phone->put(QStringLiteral("/DCIM/IMG_1.JPG"), QByteArray(10, 'j'));
    auto pending = corvane::toFuture(service->thumbnail(item(QStringLiteral("/DCIM/IMG_1.JPG"))));
    service.reset();
    EXPECT_EQ(wait(pending), Result());
}

TEST_F(ThumbnailServiceTest, MemoAsksOncePerItemAndForgetsOnANewService) {
    ThumbMemo& memo = ThumbMemo::instance();
    // The memo is shared by the whole process, so entries from other tests are dropped here and
    // this test's own at the end.
    memo.clear();
    phone->put(QStringLiteral("/PhotoData/Thumbnails/V2/DCIM/IMG_1.JPG/5005.JPG"), "t");
    const auto photo = item(QStringLiteral("/DCIM/IMG_1.JPG"));

    auto a = memo.thumb(service.get(), photo);
    auto b = memo.thumb(service.get(), item(photo->path));
    EXPECT_EQ(wait(a), Result(cached(photo->path, ".jpg")));
    // Both calls share one piece of work, so the second future is finished as soon as the first
    // is.
    EXPECT_TRUE(b.isFinished());
    EXPECT_EQ(b.result(), a.result());
    EXPECT_EQ(phone->requestsUnder(QStringLiteral("/PhotoData/")), 1);
    EXPECT_EQ(memo.size(), 1);

    // The old service is still alive, so the two addresses are sure to differ and the memo can
    // tell them apart.
    auto next = makeService();
    memo.thumb(next.get(), item(QStringLiteral("/DCIM/IMG_2.JPG")));
    // Still one: the entry of the old service was dropped when the new one was first used.
    EXPECT_EQ(memo.size(), 1);
    EXPECT_FALSE(memo.thumb(nullptr, photo).result().has_value());
    memo.clear();
    EXPECT_EQ(memo.size(), 0);
}
