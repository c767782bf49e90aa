/*
 * Runs the libvips image converter on real JPEG and HEIC files and judges it by what it leaves on
 * disk. The resize cases call the static resizeFile, compare the route it reports and then read
 * the written JPEG back through readFacts. Two more tests drive the coroutine calls to their end
 * with QCoro::waitFor. Sources and targets share one scratch folder, so a target must not take the
 * name of a source.
 */
#include "core/platform/scratch_dir.h"
#include "core/platform/vips_image_converter.h"
#include "test_images.h"

#include <QDir>
#include <QFile>

#include <QCoroTask>

#include <gtest/gtest.h>

using corvane::VipsImageConverter;
using Route = corvane::VipsImageConverter::ResizeRoute;
namespace t = corvane::test;

namespace {

// Source files shared by the tests of this file, made once.
class ImageConverterTest : public ::testing::Test {
protected:
    // GoogleTest runs this once per suite, and ResizeTest inherits it as a suite of its own, so
    // each suite gets a fresh folder and its own set of source files.
    static void SetUpTestSuite() {
        dir = new corvane::ScratchDir();
        ASSERT_TRUE(dir->isValid());
        ASSERT_TRUE(t::writeImage(path("large.jpg"), 2000, 1500));
        ASSERT_TRUE(t::writeImage(path("small.jpg"), 300, 200));
        // Orientation 6 means a quarter turn on display: the stored 1600x1200 is seen as
        // 1200x1600, which at a limit of 512 becomes 384x512.
        ASSERT_TRUE(t::writeImage(path("rotated.jpg"), 1600, 1200, 6));
        ASSERT_TRUE(t::writeImage(path("plain.heic"), 640, 480, 6, "2021:05:06 07:08:09"));
        QFile broken(path("broken.heic"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        // The length 12 is given because the text starts with NUL bytes, which would otherwise end
        // it at once. The literal is split since "f" is a hex digit and would be read as part of
        // \x18.
        broken.write(QByteArray("\0\0\0\x18" "ftypheic", 12) + QByteArray(4000, 'x'));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static QString path(const char* name) { return dir->filePath(QString::fromLatin1(name)); }

    static corvane::ScratchDir* dir;
};

corvane::ScratchDir* ImageConverterTest::dir = nullptr;

// The name doubles as target file name and test name, so it must be unique and hold only letters,
// digits and underscores. Width and height are ignored when route is empty.
struct ResizeCase {
    const char* name;
    const char* source;
    int maxSize;
    std::optional<Route> route;  // none: the resize fails
    int width;
    int height;
};

// Without this GoogleTest would print the raw bytes of the struct in its messages.
void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }

class ResizeTest : public ImageConverterTest, public ::testing::WithParamInterface<ResizeCase> {};

}  // namespace

TEST_P(ResizeTest, WritesAnUprightJpegNoLargerThanAsked) {
    const ResizeCase& c = GetParam();
    const QString target = path(c.name) + QStringLiteral(".jpg");
    QFile::remove(target);
    // HEIC files with an embedded thumbnail of the size in their name, made
    // only by the cases that use them (encoding takes a while).
    const QString source = path(c.source);
    const QString name = QString::fromLatin1(c.source);
    if (name.startsWith(QStringLiteral("thumb")) && !QFile::exists(source)) {
        // The thumbnail size comes out of the file name: "thumb600.heic" loses its first five
        // characters, and the part before the dot gives 600.
        ASSERT_TRUE(t::writeHeicWithThumbnail(source, 800, 600, name.mid(5).section(QLatin1Char('.'), 0, 0).toInt()));
    }
    const auto route = VipsImageConverter::resizeFile(source, target, c.maxSize);
    EXPECT_EQ(route, c.route);
    if (!c.route) {
        EXPECT_FALSE(QFile::exists(target));
    } else {
        const auto facts = t::readFacts(target);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->loader, QStringLiteral("jpegload"));
        EXPECT_EQ(facts->width, c.width);
        EXPECT_EQ(facts->height, c.height);
        // A missing tag passes as well as 1. A 6 left on pixels already turned would make viewers
        // turn them again.
        EXPECT_NE(facts->orientation, std::optional<int>(6));
    }
    // No temporary file is left beside the target either way.
    EXPECT_EQ(QDir(dir->path()).entryList({QStringLiteral("*.tmp*")}), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResizeTest,
    ::testing::Values(
        ResizeCase{"large_jpeg_shrinks", "large.jpg", 512, Route::fullImage, 512, 384},
        ResizeCase{"small_jpeg_is_never_enlarged", "small.jpg", 512, Route::fullImage, 300, 200},
        ResizeCase{"exif_rotated_jpeg_turns_upright", "rotated.jpg", 512, Route::fullImage, 384, 512},
        ResizeCase{"heic_uses_larger_embedded_thumbnail", "thumb600.heic", 512, Route::embeddedThumbnail, 512, 384},
        ResizeCase{"heic_uses_embedded_thumbnail_of_equal_size", "thumb512.heic", 512, Route::embeddedThumbnail,
                   512, 384},
        ResizeCase{"heic_with_small_embedded_thumbnail_decodes_fully", "thumb96.heic", 512, Route::fullImage, 512,
                   384},
        ResizeCase{"heic_without_thumbnail_decodes_fully", "plain.heic", 2048, Route::fullImage, 640, 480},
        ResizeCase{"broken_heic_fails", "broken.heic", 512, std::nullopt, 0, 0},
        ResizeCase{"missing_file_fails", "missing.jpg", 512, std::nullopt, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageConverterTest, HeicToJpegKeepsCaptureDateAndWritesUprightOrientation) {
    VipsImageConverter converter;
    const QString target = path("converted.jpg");
    EXPECT_TRUE(QCoro::waitFor(converter.convertToJpeg(path("plain.heic"), target, 92)));
    const auto facts = t::readFacts(target);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->loader, QStringLiteral("jpegload"));
    EXPECT_EQ(facts->width, 640);
    EXPECT_EQ(facts->height, 480);
    EXPECT_EQ(facts->dateTimeOriginal, QStringLiteral("2021:05:06 07:08:09"));
    // The decoded HEIC pixels are already upright.
    EXPECT_EQ(facts->orientation.value_or(1), 1);
}

TEST_F(ImageConverterTest, FailuresWriteNothing) {
    VipsImageConverter converter;
    const QString target = path("failed.jpg");
    EXPECT_FALSE(QCoro::waitFor(converter.convertToJpeg(path("broken.heic"), target, 92)));
    EXPECT_FALSE(QCoro::waitFor(converter.resize(path("broken.heic"), target, 512)));
    EXPECT_FALSE(QCoro::waitFor(converter.convertToJpeg(path("missing.heic"), target, 92)));
    // One check covers the three failures above, since nothing removes the target between them.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(QDir(dir->path()).entryList({QStringLiteral("*.tmp*")}), QStringList());
    // The worker path works for a good file too.
    EXPECT_TRUE(QCoro::waitFor(converter.resize(path("large.jpg"), target, 256)));
    EXPECT_EQ(t::readFacts(target)->width, 256);
}
