/*
 * Drives the transfer queue against an in-memory phone and a fake converter, then checks the real
 * files left in a scratch folder, the error text of the items and the calls to the delete hook. A
 * test builds its own Fixture, makes items with phoneFile(), which also stores their bytes in the
 * backend, and passes them to the service through run() or enqueue(). run() spins the event loop
 * until the job ends. Tests that look at a job mid-item set hold on the backend before they
 * enqueue, then let reads through one at a time. The naming rules form a table of cases; the rest
 * are single tests.
 */
#include "services/transfer_service.h"

#include "core/async/virtual_clock.h"

#include "core/platform/scratch_dir.h"
#include "scripted_afc_backend.h"
#include "support/qt_printers.h"
#include "support/spin_until.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <initializer_list>

using namespace corvane;
using corvane::test::FakeConverter;
using corvane::test::ScriptedAfcBackend;

namespace {

// The four end states; queued and running are what the tests wait out. Interrupted has to count as
// an end although such a job can be resumed, or run() would spin until its time limit in the
// unplug test. Completed does not mean free of errors, so tests check errors() separately.
bool finished(const TransferJob* job) {
    return job->status() == TransferStatus::completed || job->status() == TransferStatus::failed ||
           job->status() == TransferStatus::cancelled || job->status() == TransferStatus::interrupted;
}

// Runs the event loop until the condition holds (at most 10 s).
using corvane::test::spinUntil;

// A file that cannot be opened reads as "<missing>", which keeps it distinct from an empty file in
// a comparison.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first, because the fixture names its destination without making it.
// The file closes on return, so its bytes are on disk before setModified() opens it again. A
// failed ASSERT leaves only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every file under the folder, relative path → content.
QMap<QString, QByteArray> tree(const QString& root) {
    QMap<QString, QByteArray> files;
    // Hidden and system files are listed too, so a leftover working file shows up as an extra
    // entry whatever its name or attributes.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative with forward slashes, the form the expected trees use, such as
        // "DCIM/100APPLE/IMG_0001.JPG".
        files.insert(QDir(root).relativeFilePath(path), readAll(path));
    }
    return files;
}

// The listing's time of every phone file of the fixture.
const QDateTime kListed(QDate(2024, 3, 5), QTime(14, 3, 22));

// setFileTime() needs an open file; read-only is enough here and leaves the content alone. Call it
// after the last write, since a later write would move the time again.
void setModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// One test's whole world: folder, phone, converter and service. The delete hook captures this, so
// a Fixture must stay where it was built and not be copied or moved.
struct Fixture {
    corvane::ScratchDir scratch;
    // Depends on scratch being declared above it, as members are initialised in declaration order.
    // A subfolder is used rather than the scratch folder itself so that a file escaping the
    // destination lands beside "out", where the naming test looks for it.
    QString dest = scratch.path() + QStringLiteral("/out");
    std::shared_ptr<ScriptedAfcBackend> backend = std::make_shared<ScriptedAfcBackend>();
    std::shared_ptr<FakeConverter> converter = std::make_shared<FakeConverter>();
    TransferService service{nullptr};
    QList<QList<MediaItemPtr>> deleteCalls;

    Fixture() {
        service.setBackend(backend);
        service.setConverter(converter);
        // Records the items of the call and answers that all of them were deleted. Tests read
        // deleteCalls to see which items the service held to be fully copied; no call at all
        // leaves the list empty.
        service.setOnDeleteAfter([this](QString, QList<MediaItemPtr> items) -> QCoro::Task<std::optional<int>> {
            deleteCalls.append(items);
            co_return int(items.size());
        });
    }

    // A phone file; the listing's size is the content's unless given.
    MediaItemPtr phoneFile(const QString& path, const QByteArray& content, std::optional<qint64> listed = {}) {
        // A null array leaves the path unknown to the backend, so get() answers false and size()
        // has no value. An empty but non-null array is stored, yet get() refuses that as well.
        if (!content.isNull())
            backend->files.insert(path, content);
        const QString name = path.section(QLatin1Char('/'), -1);
        const QString ext = name.section(QLatin1Char('.'), -1).toLower();
        // Decided by the text after the last dot, in lower case: "BIG.MOV" gives "mov" and a
        // video. A name without a dot is compared whole and becomes a photo.
        const MediaType type = ext == QLatin1String("mov") || ext == QLatin1String("mp4") ? MediaType::video
                                                                                          : MediaType::photo;
        // Passing 0 for listed is how tests describe a listing that gave no size, while the bytes
        // in the backend keep their true length. A size with null content describes a file that
        // was listed but can no longer be read.
        auto item = std::make_shared<MediaItem>(path, name, listed.value_or(content.size()), type);
        // Items share this time unless a test changes it. Without a capture date it is also what
        // the copied file is stamped with, which is what datedBefore relies on.
        item->modified = kListed;
        return item;
    }

    TransferOptions options(bool keepStructure = false) const {
        TransferOptions o;
        o.destination = dest;
        o.keepStructure = keepStructure;
        return o;
    }

    // Uses EXPECT because a function that returns a value cannot use ASSERT. After a timeout the
    // unfinished job is still returned, so the checks that follow may fail too; "job did not end"
    // is the message to read first.
    TransferJob* run(const QList<MediaItemPtr>& items, const TransferOptions& o) {
        TransferJob* job = service.enqueue(items, o);
        EXPECT_TRUE(spinUntil([job] { return finished(job); })) << "job did not end";
        return job;
    }
};

// One text per result, in item order, with "" for an item that was copied or skipped. A cancelled
// job has results only for the items it reached: one of two in the queue test.
QStringList errors(const TransferJob* job) {
    QStringList texts;
    for (const TransferFileResult& r : job->results())
        texts << r.error.value_or(QString());
    return texts;
}

}  // namespace

// The naming, skipping, conversion and safety rules, one row each: the phone's
// files, what already lies in the destination, the options, and the whole
// destination tree afterwards.
struct NamingCase {
    // Shown through PrintTo() when a case is reported. The suite sets no name generator, so the
    // test's own name carries the index of the case and not this text.
    const char* name;
    // Order matters, because the first item to want a name gets it plain and later ones are
    // numbered from (2). For two IMG_0001.JPG in a flat copy, "a" keeps the name and "b" becomes
    // "IMG_0001 (2).JPG".
    std::vector<std::pair<QString, QByteArray>> phone;  // path → content (null: missing on the phone)
    std::vector<std::pair<QString, QByteArray>> before;  // files in the destination beforehand
    bool keepStructure = false;
    // A converted file competes under its new name: IMG_0005.HEIC wants IMG_0005.jpg, which
    // clashes with IMG_0005.JPG because case is ignored. Whichever comes second gets (2). If the
    // converter refuses the source, the HEIC is kept under its own name and the item counts as a
    // success.
    bool convertHeic = false;
    // Replaces a file that was there beforehand instead of numbering around it. For a conversion
    // that means the JPEG of the new name, not a HEIC.
    bool overwrite = false;
    std::vector<std::pair<QString, QByteArray>> after;   // the whole destination afterwards
    QStringList errors;                                  // per item, "" when none
    // A job in which at least one item succeeds ends as completed, even with nine failures out of
    // ten; failed is expected only when no item got through.
    TransferStatus status = TransferStatus::completed;
    // A skip needs the right time on the existing file. A plain copy must match in size too: "old"
    // and "new" are both three bytes, and without the matching time the new file is numbered. For
    // a converted HEIC the time alone decides, since the JPEG's length says nothing about the
    // source: "old" is accepted for "heic".
    int skipped = 0;
    // The files beforehand carry the time the engine gives the phone's files.
    bool datedBefore = false;
    // Live photos: photo path → motion video path and content (null: missing).
    std::vector<std::tuple<QString, QString, QByteArray>> live = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NamingCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.name; }

class TransferNaming : public ::testing::TestWithParam<NamingCase> {};

// Lays out the destination, builds the phone, runs one job and compares everything left behind.
// Comparing the whole tree means that an extra copy or a forgotten working file fails a case just
// as a missing file does.
TEST_P(TransferNaming, WritesExactlyTheExpectedTree) {
    const NamingCase& c = GetParam();
    Fixture f;
    for (const auto& [path, bytes] : c.before) {
        writeFile(f.dest + QLatin1Char('/') + path, bytes);
        // Done after the write, which would otherwise reset the time. The items of the table have
        // no capture date, so kListed is the time the engine would have given its own copy.
        if (c.datedBefore)
            setModified(f.dest + QLatin1Char('/') + path, kListed);
    }
    QList<MediaItemPtr> items;
    for (const auto& [path, bytes] : c.phone) {
        items << f.phoneFile(path, bytes);
        // Rows are matched by photo path, so two photos may name the same video. In
        // MotionVideoSharedByTwoPhotosCopiedOnce both point at IMG_9001.MOV, and only one copy of
        // it may appear in the destination.
        for (const auto& [photo, video, content] : c.live) {
            if (photo != path)
                continue;
            items.last()->pairedVideo = video;
            // With null content the photo still names its video, but neither the phone nor the
            // item knows anything more about it. Its read then fails, and the photo fails with it.
            if (!content.isNull()) {
                f.backend->files.insert(video, content);
                items.last()->pairedVideoSize = content.size();
            }
        }
    }
    TransferOptions o = f.options(c.keepStructure);
    o.convertHeic = c.convertHeic;
    o.overwrite = c.overwrite;

    TransferJob* job = f.run(items, o);

    // A sorted map, so the order in which a case lists its files has no influence.
    QMap<QString, QByteArray> expected;
    for (const auto& [path, bytes] : c.after)
        expected.insert(path, bytes);
    EXPECT_EQ(tree(f.dest), expected);
    EXPECT_EQ(errors(job), c.errors);
    EXPECT_EQ(job->status(), c.status);
    EXPECT_EQ(job->skippedCount(), c.skipped);
    // Failed and skipped items count as done too, so the count reaches the full number in every
    // row of the table.
    EXPECT_EQ(job->doneCount(), int(items.size()));
    // Nothing was written beside the destination.
    EXPECT_EQ(QDir(f.scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("out")});
}

// After the name come the phone's files and the files beforehand, then three flags in the order
// keepStructure, convertHeic, overwrite, then the expected tree and errors. Status, skipped,
// datedBefore and live may be left off the end. The length case uses 251 letters plus ".JPG", 255
// characters in all, so a working file named by adding a suffix to the target would not fit. In
// the hostile cases a bad folder matters only when folders are kept: "/DCIM/../../ok.JPG" is
// accepted flat, because only its last part is used.
INSTANTIATE_TEST_SUITE_P(
    Table, TransferNaming,
    ::testing::Values(
        NamingCase{"SameNameFlatGetsNumbered",
                   {{"/DCIM/100APPLE/IMG_0001.JPG", "a"}, {"/DCIM/101APPLE/IMG_0001.JPG", "b"}},
                   {}, false, false, false,
                   {{"IMG_0001.JPG", "a"}, {"IMG_0001 (2).JPG", "b"}},
                   {"", ""}},
        NamingCase{"SameNameKeptInTheirFolders",
                   {{"/DCIM/100APPLE/IMG_0001.JPG", "a"}, {"/DCIM/101APPLE/IMG_0001.JPG", "b"}},
                   {}, true, false, false,
                   {{"DCIM/100APPLE/IMG_0001.JPG", "a"}, {"DCIM/101APPLE/IMG_0001.JPG", "b"}},
                   {"", ""}},
        NamingCase{"NamesClashIgnoringCase",
                   {{"/DCIM/100APPLE/IMG_0001.JPG", "a"}, {"/DCIM/100APPLE/img_0001.jpg", "b"}},
                   {}, false, false, false,
                   {{"IMG_0001.JPG", "a"}, {"img_0001 (2).jpg", "b"}},
                   {"", ""}},
        NamingCase{"ConvertedHeicThenJpegOfTheSameBase",
                   {{"/DCIM/100APPLE/IMG_0005.HEIC", "heic"}, {"/DCIM/100APPLE/IMG_0005.JPG", "jpg"}},
                   {}, false, true, false,
                   {{"IMG_0005.jpg", "JPEG:heic"}, {"IMG_0005 (2).JPG", "jpg"}},
                   {"", ""}},
        NamingCase{"JpegThenConvertedHeicOfTheSameBase",
                   {{"/DCIM/100APPLE/IMG_0005.JPG", "jpg"}, {"/DCIM/100APPLE/IMG_0005.HEIC", "heic"}},
                   {}, false, true, false,
                   {{"IMG_0005.JPG", "jpg"}, {"IMG_0005 (2).jpg", "JPEG:heic"}},
                   {"", ""}},
        NamingCase{"HeicThatCannotBeConvertedIsKept",
                   {{"/DCIM/100APPLE/IMG_0006.HEIC", "broken heic"}},
                   {}, false, true, false,
                   {{"IMG_0006.HEIC", "broken heic"}},
                   {""}},
        NamingCase{"HeicWithoutConversionKeepsItsName",
                   {{"/DCIM/100APPLE/IMG_0007.HEIC", "heic"}},
                   {}, false, false, false,
                   {{"IMG_0007.HEIC", "heic"}},
                   {""}},
        NamingCase{"SameFileAlreadyThereSkipped",
                   {{"/DCIM/100APPLE/IMG_0001.JPG", "new"}},
                   {{"IMG_0001.JPG", "new"}}, false, false, false,
                   {{"IMG_0001.JPG", "new"}},
                   {""}, TransferStatus::completed, 1, true},
        NamingCase{"OtherFileOfTheNameIsAClash",
                   {{"/DCIM/100APPLE/IMG_0001.JPG", "new"}, {"/DCIM/100APPLE/IMG_0002.JPG", "two"}},
                   {{"IMG_0001.JPG", "old"}, {"IMG_0002.JPG", "2"}}, false, false, false,
                   {{"IMG_0001.JPG", "old"}, {"IMG_0001 (2).JPG", "new"},
                    {"IMG_0002.JPG", "2"}, {"IMG_0002 (2).JPG", "two"}},
                   {"", ""}},
        NamingCase{"SameSizeOtherTimeIsAClash",
                   {{"/DCIM/100APPLE/IMG_0001.JPG", "new"}},
                   {{"IMG_0001.JPG", "old"}, {"IMG_0001 (2).JPG", "new"}}, false, false, false,
                   {{"IMG_0001.JPG", "old"}, {"IMG_0001 (2).JPG", "new"}, {"IMG_0001 (3).JPG", "new"}},
                   {""}},
        NamingCase{"ExistingFileOverwritten",
                   {{"/DCIM/100APPLE/IMG_0001.JPG", "new"}},
                   {{"IMG_0001.JPG", "old"}}, false, false, true,
                   {{"IMG_0001.JPG", "new"}},
                   {""}},
        NamingCase{"ConvertedJpegWithTheEngineTimeSkipsItsHeic",
                   {{"/DCIM/100APPLE/IMG_0005.HEIC", "heic"}},
                   {{"IMG_0005.jpg", "old"}}, false, true, false,
                   {{"IMG_0005.jpg", "old"}},
                   {""}, TransferStatus::completed, 1, true},
        NamingCase{"ForeignJpegIsAClashForAConversion",
                   {{"/DCIM/100APPLE/IMG_0005.HEIC", "heic"}},
                   {{"IMG_0005.jpg", "old"}}, false, true, false,
                   {{"IMG_0005.jpg", "old"}, {"IMG_0005 (2).jpg", "JPEG:heic"}},
                   {""}},
        NamingCase{"ExistingJpegReplacedByConversion",
                   {{"/DCIM/100APPLE/IMG_0005.HEIC", "heic"}},
                   {{"IMG_0005.jpg", "old"}}, false, true, true,
                   {{"IMG_0005.jpg", "JPEG:heic"}},
                   {""}},
        NamingCase{"PartNamesNeverMeetOtherItems",
                   {{"/DCIM/100APPLE/IMG_0001.JPG.part", "p"}, {"/DCIM/100APPLE/IMG_0001.JPG", "j"}},
                   {}, false, false, false,
                   {{"IMG_0001.JPG.part", "p"}, {"IMG_0001.JPG", "j"}},
                   {"", ""}},
        NamingCase{"NamesAtTheFileNameLimit",
                   {{"/DCIM/100APPLE/" + QString(251, 'L') + ".JPG", "long"},
                    {"/DCIM/101APPLE/" + QString(251, 'L') + ".JPG", "long2"}},
                   {}, true, false, false,
                   {{"DCIM/100APPLE/" + QString(251, 'L') + ".JPG", "long"},
                    {"DCIM/101APPLE/" + QString(251, 'L') + ".JPG", "long2"}},
                   {"", ""}},
        NamingCase{"FlatLivePairsKeepTheirPhotosBaseName",
                   {{"/DCIM/100APPLE/IMG_0001.HEIC", "h"}, {"/DCIM/101APPLE/IMG_0001.JPG", "j"}},
                   {}, false, false, false,
                   {{"IMG_0001.HEIC", "h"}, {"IMG_0001.MOV", "hv"}, {"IMG_0001 (2).JPG", "j"},
                    {"IMG_0001 (2).MOV", "jv"}},
                   {"", ""}, TransferStatus::completed, 0, false,
                   {{"/DCIM/100APPLE/IMG_0001.HEIC", "/DCIM/100APPLE/IMG_0001.MOV", "hv"},
                    {"/DCIM/101APPLE/IMG_0001.JPG", "/DCIM/101APPLE/IMG_0001.MOV", "jv"}}},
        NamingCase{"MotionVideoSharedByTwoPhotosCopiedOnce",
                   {{"/DCIM/100APPLE/IMG_9001.JPG", "j"}, {"/DCIM/100APPLE/IMG_9001.HEIC", "h"}},
                   {}, false, true, false,
                   {{"IMG_9001.JPG", "j"}, {"IMG_9001.MOV", "v"}, {"IMG_9001 (2).jpg", "JPEG:h"}},
                   {"", ""}, TransferStatus::completed, 0, false,
                   {{"/DCIM/100APPLE/IMG_9001.JPG", "/DCIM/100APPLE/IMG_9001.MOV", "v"},
                    {"/DCIM/100APPLE/IMG_9001.HEIC", "/DCIM/100APPLE/IMG_9001.MOV", "v"}}},
        NamingCase{"MotionVideoThatFailsFailsItsPhoto",
                   {{"/DCIM/100APPLE/IMG_0001.JPG", "p"}, {"/DCIM/100APPLE/IMG_0002.JPG", "q"}},
                   {}, false, false, false,
                   {{"IMG_0001.JPG", "p"}, {"IMG_0002.JPG", "q"}},
                   {"Exception: motion video not copied", ""}, TransferStatus::completed, 0, false,
                   {{"/DCIM/100APPLE/IMG_0001.JPG", "/DCIM/100APPLE/IMG_0001.MOV", QByteArray()}}},
        NamingCase{"AllFail",
                   {{"/DCIM/100APPLE/IMG_0001.JPG", QByteArray()}, {"/DCIM/100APPLE/IMG_0002.JPG", QByteArray()}},
                   {}, false, false, false,
                   {},
                   {"Exception: read failed", "Exception: read failed"}, TransferStatus::failed},
        NamingCase{"OneSuccessNineFailures",
                   {{"/D/1.JPG", "ok"}, {"/D/2.JPG", {}}, {"/D/3.JPG", {}}, {"/D/4.JPG", {}}, {"/D/5.JPG", {}},
                    {"/D/6.JPG", {}}, {"/D/7.JPG", {}}, {"/D/8.JPG", {}}, {"/D/9.JPG", {}}, {"/D/10.JPG", {}}},
                   {}, false, false, false,
                   {{"1.JPG", "ok"}},
                   {"", "Exception: read failed", "Exception: read failed", "Exception: read failed",
                    "Exception: read failed", "Exception: read failed", "Exception: read failed",
                    "Exception: read failed", "Exception: read failed", "Exception: read failed"}},
        NamingCase{"HostileFolderNamesWithStructure",
                   {{"/DCIM/../../../escaped.JPG", "x"}, {"/DCIM/./a.JPG", "y"}, {"/DCIM//b.JPG", "z"},
                    {"/DCIM/a\\..\\..\\c.JPG", "w"}, {"/DCIM/100APPLE/ok.JPG", "ok"}},
                   {}, true, false, false,
                   {{"DCIM/100APPLE/ok.JPG", "ok"}},
                   {"Exception: unsafe folder name", "Exception: unsafe folder name",
                    "Exception: unsafe folder name", "Exception: unsafe file name", ""}},
        NamingCase{"HostileFileNamesFlat",
                   {{"/DCIM/100APPLE/..", "x"}, {"/DCIM/100APPLE/.", "y"}, {"/DCIM/100APPLE/..\\..\\z.JPG", "z"},
                    {"/DCIM/../../ok.JPG", "ok"}},
                   {}, false, false, false,
                   {{"ok.JPG", "ok"}},
                   {"Exception: unsafe file name", "Exception: unsafe file name", "Exception: unsafe file name",
                    ""}}));

// A read that stops early still answers true, so only a comparison of sizes can catch it. An item
// caught this way must leave no file behind and must not reach the delete hook.
TEST(TransferService, CutShortReadFailsAndLeavesNothing) {
    Fixture f;
    auto whole = f.phoneFile("/DCIM/100APPLE/IMG_0001.JPG", "0123456789");
    auto cut = f.phoneFile("/DCIM/100APPLE/IMG_0002.JPG", "0123456789");
    auto fromDb = f.phoneFile("/DCIM/100APPLE/IMG_0003.JPG", "0123456789", 0);
    fromDb->size = 10;  // filled in by the Photos database, not the listing
    // The backend writes 10 / 2 = 5 bytes for each of these and reports success.
    f.backend->shortReads = {cut->path, fromDb->path};
    TransferOptions o = f.options();
    o.deleteAfter = true;

    TransferJob* job = f.run({whole, cut, fromDb}, o);

    // The listing gave no size for the third: the phone is asked for it.
    EXPECT_EQ(errors(job), (QStringList{"", "Exception: size mismatch", "Exception: size mismatch"}));
    EXPECT_EQ(tree(f.dest), (QMap<QString, QByteArray>{{"IMG_0001.JPG", "0123456789"}}));
    // One call for the whole job, holding only the item that passed. The two cut items stay on the
    // phone.
    ASSERT_EQ(f.deleteCalls.size(), 1);
    EXPECT_EQ(f.deleteCalls[0], (QList<MediaItemPtr>{whole}));
    // Copied bytes count successes only, here one file of 10. Done bytes also take in the failed
    // items, 3 × 10 = 30, so that progress still reaches its end.
    EXPECT_EQ(job->copiedBytes(), 10);
    EXPECT_EQ(job->doneBytes(), 30);
}

// Photo and video share one base name in the destination and succeed or fail together, but a photo
// already copied is kept when its video fails. Four pairs cover a plain copy, a taken video name,
// a video the phone lacks and a video cut short.
TEST(TransferService, LivePhotoTravelsWithItsVideoAndIsDeletedOnlyWhenBothCopied) {
    Fixture f;
    auto both = f.phoneFile("/DCIM/100APPLE/IMG_0001.JPG", "p1");
    both->pairedVideo = QStringLiteral("/DCIM/100APPLE/IMG_0001.MOV");
    // A year apart from the listing's time, so the last check can tell which of the two dates the
    // video received.
    both->created = QDateTime(QDate(2023, 7, 1), QTime(9, 30));
    f.backend->files.insert(*both->pairedVideo, "v1");
    // Another file holds the video's name: the pair moves on to the next name.
    auto videoClash = f.phoneFile("/DCIM/100APPLE/IMG_0002.JPG", "p2");
    videoClash->pairedVideo = QStringLiteral("/DCIM/100APPLE/IMG_0002.MOV");
    f.backend->files.insert(*videoClash->pairedVideo, "v2");
    // Only the video's name is taken; IMG_0002.JPG itself is free. The photo must still become
    // "IMG_0002 (2).JPG", or the two halves of the pair would no longer match by name.
    writeFile(f.dest + QStringLiteral("/IMG_0002.MOV"), "old");
    auto videoMissing = f.phoneFile("/DCIM/100APPLE/IMG_0003.JPG", "p3");
    videoMissing->pairedVideo = QStringLiteral("/DCIM/100APPLE/IMG_0003.MOV");
    // The video's read ends half-way without an error: the listing's size
    // gives it away.
    auto videoShort = f.phoneFile("/DCIM/100APPLE/IMG_0004.JPG", "p4");
    videoShort->pairedVideo = QStringLiteral("/DCIM/100APPLE/IMG_0004.MOV");
    // The short read delivers three of these six bytes.
    videoShort->pairedVideoSize = 6;
    f.backend->files.insert(*videoShort->pairedVideo, "v4v4v4");
    f.backend->shortReads = {*videoShort->pairedVideo};
    TransferOptions o = f.options();
    o.deleteAfter = true;

    TransferJob* job = f.run({both, videoClash, videoMissing, videoShort}, o);

    // The photos of the third and fourth pairs are present although their items fail, while the
    // half-written fourth video is gone.
    EXPECT_EQ(tree(f.dest), (QMap<QString, QByteArray>{{"IMG_0001.JPG", "p1"},
                                                      {"IMG_0001.MOV", "v1"},
                                                      {"IMG_0002.MOV", "old"},
                                                      {"IMG_0002 (2).JPG", "p2"},
                                                      {"IMG_0002 (2).MOV", "v2"},
                                                      {"IMG_0003.JPG", "p3"},
                                                      {"IMG_0004.JPG", "p4"}}));
    // A photo whose video did not arrive fails and stays on the phone.
    EXPECT_EQ(errors(job), (QStringList{"", "", "Exception: motion video not copied",
                                        "Exception: motion video not copied"}));
    EXPECT_EQ(job->errorCount(), 2);
    ASSERT_EQ(f.deleteCalls.size(), 1);
    // The list follows item order and leaves out both photos without a complete video, even though
    // their own bytes arrived.
    EXPECT_EQ(f.deleteCalls[0], (QList<MediaItemPtr>{both, videoClash}));
    EXPECT_EQ(job->status(), TransferStatus::completed);
    // The video takes the photo's capture date.
    EXPECT_EQ(QFileInfo(f.dest + QStringLiteral("/IMG_0001.MOV")).lastModified(), *both->created);
}

// A second run over the same destination finds every file of the first,
// converted, numbered and paired ones included, and copies nothing; what it
// finds is as safe to delete from the phone as what it copies. A file of
// another phone under the same name is never taken for the copy.
TEST(TransferService, ReRunsFindTheirOwnFilesAndOnlyThose) {
    Fixture f;
    auto heic = f.phoneFile("/DCIM/100APPLE/IMG_9001.HEIC", "heic");
    auto jpeg = f.phoneFile("/DCIM/100APPLE/IMG_9001.JPG", "jpeg");
    // Both photos point at one video of five bytes, the length of "video". The second run must
    // accept the single copy for each of them.
    for (const MediaItemPtr& item : {heic, jpeg}) {
        item->pairedVideo = QStringLiteral("/DCIM/100APPLE/IMG_9001.MOV");
        item->pairedVideoSize = 5;
    }
    f.backend->files.insert(*heic->pairedVideo, "video");
    // Wants the same name as the jpeg above and comes after it, so it ends up as (3). It has no
    // video of its own.
    auto other = f.phoneFile("/DCIM/101APPLE/IMG_9001.JPG", "other");
    auto plain = f.phoneFile("/DCIM/101APPLE/IMG_0003.JPG", "3231 bytes");
    // Gives this copy its capture date as file time, so the second run has to recognise a file by
    // that date and not only by the listing's time.
    plain->created = QDateTime(QDate(2022, 2, 2), QTime(2, 2));
    TransferOptions o = f.options();
    o.convertHeic = true;
    // Both runs use this order, which decides who gets the plain name, (2) and (3). The HEIC is
    // first and takes IMG_9001.jpg, so the JPEG of the same base has to move on.
    const QList<MediaItemPtr> items = {heic, jpeg, other, plain};

    TransferJob* first = f.run(items, o);
    ASSERT_EQ(errors(first), (QStringList{"", "", "", ""}));
    const QMap<QString, QByteArray> copied = tree(f.dest);
    EXPECT_EQ(copied, (QMap<QString, QByteArray>{{"IMG_9001.jpg", "JPEG:heic"},
                                                  {"IMG_9001.MOV", "video"},
                                                  {"IMG_9001 (2).JPG", "jpeg"},
                                                  {"IMG_9001 (3).JPG", "other"},
                                                  {"IMG_0003.JPG", "3231 bytes"}}));

    // Switched on only for the second run, so the single recorded call can come only from items
    // that were skipped.
    o.deleteAfter = true;
    TransferJob* second = f.run(items, o);
    EXPECT_EQ(tree(f.dest), copied);
    EXPECT_EQ(second->skippedCount(), 4);
    EXPECT_EQ(errors(second), (QStringList{"", "", "", ""}));
    ASSERT_EQ(f.deleteCalls.size(), 1);
    EXPECT_EQ(f.deleteCalls[0], items);

    // Another phone's IMG_0003.JPG: same name, another size.
    Fixture g;
    // This comes from a second fixture with its own service, so nothing but the files on disk can
    // link it to the earlier runs. The content is 26 bytes against 10 in the existing file, and
    // the times differ too: the listing's against a capture date in 2022.
    auto foreign = g.phoneFile("/DCIM/100APPLE/IMG_0003.JPG", "20811 bytes, another photo");
    TransferOptions go = g.options();
    go.destination = f.dest;
    go.deleteAfter = true;
    TransferJob* third = g.run({foreign}, go);
    EXPECT_EQ(third->skippedCount(), 0);
    EXPECT_EQ(readAll(f.dest + QStringLiteral("/IMG_0003 (2).JPG")), "20811 bytes, another photo");
    EXPECT_EQ(readAll(f.dest + QStringLiteral("/IMG_0003.JPG")), "3231 bytes");
}

// Sizes the listing did not give are asked of the phone before a copy
// counts; one the phone cannot tell fails the item.
TEST(TransferService, UnknownSizesAreCheckedWithThePhone) {
    Fixture f;
    // The listed size of 0 makes the item itself useless for the check; the backend's size()
    // answers 10 for this file and the next. The full copy matches, and the cut one, with 5 bytes,
    // does not.
    auto whole = f.phoneFile("/DCIM/100APPLE/IMG_0001.JPG", "0123456789", 0);
    auto cut = f.phoneFile("/DCIM/100APPLE/IMG_0002.JPG", "0123456789", 0);
    auto untold = f.phoneFile("/DCIM/100APPLE/IMG_0003.JPG", "0123456789", 0);
    f.backend->shortReads = {cut->path};
    // Its read delivers all ten bytes, yet the item fails and its file is not kept, because no one
    // can confirm the length. That also keeps it out of the delete call.
    f.backend->unknownSizes = {untold->path};
    TransferOptions o = f.options();
    o.deleteAfter = true;

    TransferJob* job = f.run({whole, cut, untold}, o);

    EXPECT_EQ(errors(job), (QStringList{"", "Exception: size mismatch", "Exception: size unknown"}));
    EXPECT_EQ(tree(f.dest), (QMap<QString, QByteArray>{{"IMG_0001.JPG", "0123456789"}}));
    ASSERT_EQ(f.deleteCalls.size(), 1);
    EXPECT_EQ(f.deleteCalls[0], QList<MediaItemPtr>{whole});
}

// A failed read whose phone is no longer attached ends the job: the items
// left fail at once instead of each waiting for its own time limit.
TEST(TransferService, APhoneThatWentAwayFailsTheRestAtOnce) {
    Fixture f;
    auto first = f.phoneFile("/DCIM/100APPLE/IMG_0001.JPG", "a");
    // Null content makes this read fail, and that failure is what leads the job to ask whether the
    // phone is still there.
    auto lost = f.phoneFile("/DCIM/100APPLE/IMG_0002.JPG", QByteArray());
    auto rest1 = f.phoneFile("/DCIM/100APPLE/IMG_0003.JPG", "c");
    auto rest2 = f.phoneFile("/DCIM/100APPLE/IMG_0004.JPG", "d");
    // False from the start, yet the first item is still copied: attachment only matters once a
    // read has failed.
    f.backend->attached = false;

    TransferJob* job = f.run({first, lost, rest1, rest2}, f.options());

    EXPECT_EQ(errors(job), (QStringList{"", "Exception: read failed", "Exception: phone disconnected",
                                        "Exception: phone disconnected"}));
    // No read was even tried for the last two items. They still count as done below.
    EXPECT_EQ(f.backend->gets, (QStringList{first->path, lost->path}));
    EXPECT_EQ(job->doneCount(), 4);
    // Cut short by the unplug: resumable once the phone is back.
    EXPECT_EQ(job->status(), TransferStatus::interrupted);
}

// Order of preference for a file's time: capture date, then the listing's time, then whatever the
// file system gave when writing.
TEST(TransferService, FileTimesAreTheCaptureDateElseTheListingTime) {
    Fixture f;
    auto captured = f.phoneFile("/DCIM/100APPLE/IMG_0001.JPG", "a");
    // The 600 milliseconds check that the time is not cut to whole seconds on its way to the file.
    captured->created = QDateTime(QDate(2021, 1, 2), QTime(3, 4, 5, 600));
    // Stored as IMG_0002.jpg, so this also shows that the time is put on the converted file and
    // not just on the HEIC read from the phone.
    auto listed = f.phoneFile("/DCIM/100APPLE/IMG_0002.HEIC", "b");
    auto neither = f.phoneFile("/DCIM/100APPLE/IMG_0003.JPG", "c");
    neither->modified.reset();
    TransferOptions o = f.options();
    o.convertHeic = true;
    // Five seconds of slack for file systems that store coarse times. The listing's date lies well
    // before it, so a wrongly applied kListed would fail the check.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-5);

    f.run({captured, listed, neither}, o);

    EXPECT_EQ(QFileInfo(f.dest + QStringLiteral("/IMG_0001.JPG")).lastModified(), *captured->created);
    EXPECT_EQ(QFileInfo(f.dest + QStringLiteral("/IMG_0002.jpg")).lastModified(), *listed->modified);
    EXPECT_GT(QFileInfo(f.dest + QStringLiteral("/IMG_0003.JPG")).lastModified(), before);
    // The fake converter's field starts at 0, so this also proves that a conversion took place.
    EXPECT_EQ(f.converter->lastQuality, 92);
}

TEST(TransferService, WithoutFileAccessEveryItemFails) {
    Fixture f;
    // Takes the phone away from the service only. phoneFile() goes on filling the fixture's own
    // backend, which nothing reads now.
    f.service.setBackend(nullptr);
    auto a = f.phoneFile("/DCIM/100APPLE/IMG_0001.JPG", "a");
    auto b = f.phoneFile("/DCIM/100APPLE/IMG_0002.JPG", "b");

    TransferJob* job = f.run({a, b}, f.options());

    EXPECT_EQ(job->status(), TransferStatus::failed);
    EXPECT_EQ(errors(job), (QStringList{"Device not connected", "Device not connected"}));
    // Unlike a failed read, an item refused for want of a backend does not count as done, though
    // it has its error in the results. The job still gets a start and an end time.
    EXPECT_EQ(job->doneCount(), 0);
    EXPECT_TRUE(job->startedAt() && job->finishedAt());
}

TEST(TransferService, QueueRunsOneJobAtATimeAndCancelsCleanly) {
    Fixture f;
    // Must be set before the first enqueue, or the read could finish before the test looks at it.
    f.backend->hold = true;
    auto a = f.phoneFile("/DCIM/100APPLE/IMG_0001.JPG", "a");
    auto b = f.phoneFile("/DCIM/100APPLE/IMG_0002.JPG", "b");
    auto c = f.phoneFile("/DCIM/100APPLE/IMG_0003.JPG", "c");
    TransferOptions o = f.options();
    // Set on all three jobs, so the one recorded call later proves that neither cancelled job
    // deleted anything.
    o.deleteAfter = true;

    TransferJob* first = f.service.enqueue({a, b}, o);
    TransferJob* second = f.service.enqueue({c}, o);
    TransferJob* third = f.service.enqueue({c}, o);
    // The list shows the newest job first, while the jobs run oldest first.
    EXPECT_EQ(f.service.jobs(), (QList<TransferJob*>{third, second, first}));
    // get() notes the path before it starts to wait, so one entry means the first read is open and
    // held.
    ASSERT_TRUE(spinUntil([&] { return f.backend->gets.size() == 1; }));
    EXPECT_EQ(first->status(), TransferStatus::running);
    EXPECT_EQ(first->current(), a);
    EXPECT_EQ(second->status(), TransferStatus::queued);

    // A queued job is cancelled at once and never starts.
    third->cancel();
    EXPECT_EQ(third->status(), TransferStatus::cancelled);

    // A running job stops its read, ends after the current item and
    // deletes nothing.
    first->cancel();
    ASSERT_TRUE(spinUntil([&] { return finished(first); }));
    EXPECT_EQ(first->status(), TransferStatus::cancelled);
    // The cancelled read answers false and is reported like any failed read. The second item was
    // never reached, so it has no result at all.
    EXPECT_EQ(errors(first), QStringList{"Exception: read failed"});
    EXPECT_EQ(first->doneCount(), 1);
    EXPECT_FALSE(first->current());

    // The second starts only now, and runs to its end.
    f.backend->release();
    // The hold was still on when the first job ended, so the second could not get past its read
    // before the release above.
    ASSERT_TRUE(spinUntil([&] { return finished(second); }));
    EXPECT_EQ(second->status(), TransferStatus::completed);
    // Neither b nor the third job's copy of c was ever asked for.
    EXPECT_EQ(f.backend->gets, (QStringList{a->path, c->path}));
    ASSERT_EQ(f.deleteCalls.size(), 1);
    EXPECT_EQ(f.deleteCalls[0], QList<MediaItemPtr>{c});
    EXPECT_EQ(tree(f.dest), (QMap<QString, QByteArray>{{"IMG_0003.JPG", "c"}}));
    EXPECT_FALSE(f.service.pumping());

    // Cancelling a finished job changes nothing visible.
    second->cancel();
    EXPECT_EQ(second->status(), TransferStatus::completed);
}

TEST(TransferService, ProgressAndEstimates) {
    Fixture f;
    f.backend->hold = true;
    // With both sizes listed as 0 the job has no total in bytes, although the phone holds four
    // bytes for each file.
    auto a = f.phoneFile("/DCIM/100APPLE/IMG_0001.JPG", "aaaa", 0);
    auto b = f.phoneFile("/DCIM/100APPLE/IMG_0002.JPG", "bbbb", 0);

    TransferJob* job = f.service.enqueue({a, b}, f.options());
    EXPECT_EQ(job->totalBytes(), 0);
    // The pass is a counter, so it is not lost if the read has not begun yet. The first read uses
    // it up and the second one waits.
    f.backend->releaseOne();
    ASSERT_TRUE(spinUntil([&] { return job->doneCount() == 1; }));
    // Unknown sizes: progress by count, no estimate.
    EXPECT_DOUBLE_EQ(job->displayProgress(), 0.5);
    EXPECT_EQ(job->current(), b);
    EXPECT_FALSE(job->eta().has_value());
    f.backend->release();
    ASSERT_TRUE(spinUntil([&] { return finished(job); }));
    EXPECT_DOUBLE_EQ(job->progress(), 1.0);
    EXPECT_DOUBLE_EQ(job->displayProgress(), 1.0);
    // Even a finished job gives no estimate when its total is unknown; with known sizes it would
    // be zero seconds.
    EXPECT_FALSE(job->eta().has_value());

    // Known sizes: by bytes, the rate counts copied bytes only.
    Fixture g;
    auto big = g.phoneFile("/DCIM/100APPLE/BIG.MOV", QByteArray(3000, 'x'));
    // Listed with 1,000 bytes but absent on the phone: it adds to the total, then fails.
    auto missing = g.phoneFile("/DCIM/100APPLE/GONE.MOV", QByteArray(), 1000);
    TransferJob* sized = g.run({big, missing}, g.options());
    EXPECT_EQ(sized->totalBytes(), 4000);
    // 3,000 copied plus 1,000 failed, so the bar fills up while copiedBytes() stays at 3,000.
    EXPECT_EQ(sized->doneBytes(), 4000);
    EXPECT_EQ(sized->copiedBytes(), 3000);
    EXPECT_EQ(sized->errorCount(), 1);
    EXPECT_EQ(sized->status(), TransferStatus::completed);
}

// Speed and estimate on virtual time: the average over the whole job of the
// copied bytes only, the remainder rounded half away from zero, frozen once
// the job ends.
TEST(TransferService, SpeedAndEstimateFollowTheClock) {
    // Declared before the fixture, so it outlives the service. The held reads wait on real timers,
    // so job time moves only where the test calls advance().
    VirtualClock clock;
    Fixture f;
    f.backend->hold = true;
    auto a = f.phoneFile("/DCIM/100APPLE/IMG_0001.JPG", QByteArray(3000, 'a'));
    auto gone = f.phoneFile("/DCIM/100APPLE/IMG_0002.JPG", QByteArray(), 500);
    auto b = f.phoneFile("/DCIM/100APPLE/IMG_0003.JPG", QByteArray(500, 'b'));

    TransferJob* job = f.service.enqueue({a, gone, b}, f.options());
    ASSERT_TRUE(spinUntil([&] { return f.backend->gets.size() == 1; }));
    // Started, nothing copied yet, no time passed.
    EXPECT_EQ(job->bytesPerSecond(), 0);
    EXPECT_FALSE(job->eta().has_value());

    // One pass for the good file and one for the missing file, which also waits in get() before it
    // fails. The third read then finds no pass and stays open.
    f.backend->releaseOne();
    f.backend->releaseOne();
    // Waiting for the third read as well makes sure the job has settled before the clock moves.
    ASSERT_TRUE(spinUntil([&] { return job->doneCount() == 2 && f.backend->gets.size() == 3; }));
    // 3,000 bytes copied in 7.5 s: 400 B/s; 500 bytes left take 1.25 s.
    clock.advance(std::chrono::milliseconds(7500));
    // The missing file's 500 bytes are left out of the speed but count as done: 4,000 in total
    // less 3,500 done leaves the 500 used for the estimate. Counted as copied, they would give
    // about 467 B/s here.
    EXPECT_DOUBLE_EQ(job->bytesPerSecond(), 400.0);
    EXPECT_EQ(job->eta(), std::chrono::seconds(1));
    // 3,000 bytes in 15 s: 200 B/s; 2.5 s left rounds up to 3.
    clock.advance(std::chrono::milliseconds(7500));
    EXPECT_DOUBLE_EQ(job->bytesPerSecond(), 200.0);
    EXPECT_EQ(job->eta(), std::chrono::seconds(3));

    f.backend->release();
    ASSERT_TRUE(spinUntil([&] { return finished(job); }));
    EXPECT_EQ(job->eta(), std::chrono::seconds(0));
    // 3,500 bytes in 15 s; the figure no longer moves once the job ended.
    clock.advance(std::chrono::seconds(60));
    // Had the minute after the end been counted, this would be 3,500 / 75, about 47 B/s.
    EXPECT_DOUBLE_EQ(job->bytesPerSecond(), 3500.0 / 15.0);
}

TEST(TransferService, DeleteHookFailureLeavesCountAtZero) {
    Fixture f;
    f.service.setOnDeleteAfter([](QString, QList<MediaItemPtr>) -> QCoro::Task<std::optional<int>> {
        throw std::runtime_error("channel gone");
        // Never reached, but it makes the lambda a coroutine. The exception is therefore kept in
        // the task and surfaces where the service awaits it, not at the plain call.
        co_return 0;
    });
    TransferOptions o = f.options();
    o.deleteAfter = true;
    TransferJob* job = f.run({f.phoneFile("/DCIM/100APPLE/IMG_0001.JPG", "a")}, o);
    EXPECT_EQ(job->deletedCount(), 0);
    // The copies are good whatever the hook does, so its failure changes neither the status nor
    // the queue, which comes to rest as usual.
    EXPECT_EQ(job->status(), TransferStatus::completed);
    EXPECT_FALSE(f.service.pumping());
}

TEST(TransferService, BannerAndClearingFinishedJobs) {
    Fixture f;
    f.backend->hold = true;
    auto a = f.phoneFile("/DCIM/100APPLE/IMG_0001.JPG", "a");
    // An empty job never reads, so the hold does not keep it from ending.
    TransferJob* done = f.run({}, f.options());
    EXPECT_EQ(done->status(), TransferStatus::completed);  // no items: nothing failed
    TransferJob* running = f.service.enqueue({a}, f.options());
    TransferJob* queued = f.service.enqueue({a}, f.options());
    // The banner goes to the newest job not dismissed, even while an older one is the one running.
    // The active count takes in both the running and the queued job.
    EXPECT_EQ(f.service.bannerJob(), queued);
    EXPECT_EQ(f.service.activeCount(), 2);

    f.service.dismissBanner(queued->id());
    // Dismissed as well, so that clearing has an id of a finished job to forget.
    f.service.dismissBanner(done->id());
    EXPECT_EQ(f.service.bannerJob(), running);

    f.service.clearFinished();
    EXPECT_EQ(f.service.jobs(), (QList<TransferJob*>{queued, running}));
    // Clearing drops the finished job's id along with the job, but keeps the queued job's, or its
    // banner would come back.
    EXPECT_EQ(f.service.dismissedBanners(), QSet<QString>{queued->id()});

    f.backend->release();
    // The queued job runs last, so its end means the other has ended too and the next clearing
    // empties everything.
    ASSERT_TRUE(spinUntil([&] { return finished(queued); }));
    f.service.clearFinished();
    EXPECT_TRUE(f.service.jobs().isEmpty());
    EXPECT_TRUE(f.service.dismissedBanners().isEmpty());
    EXPECT_EQ(f.service.bannerJob(), nullptr);
}
