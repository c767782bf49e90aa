/*
 * Runs the media scanner against a fake phone whose folders are set up in memory, and checks which
 * folders it lists, which items it returns and how they are paired. A table of folder trees covers
 * filtering, live-photo pairing, duplicates and cancelling; separate tests cover failed listings
 * and progress reports. Results are flattened to strings by describe(), so one list comparison
 * checks path, type, pairing and order together. The expected order is descending by exact path,
 * in which lower-case letters rank above upper-case ones.
 */
#include "services/media_scanner.h"

#include "support/fake_afc_backend.h"

#include <QFile>

#include <gtest/gtest.h>
#include "support/wait_for.h"

#include <qcorotask.h>

using corvane::MediaItemPtr;
using corvane::MediaScanner;
using corvane::MediaType;
using corvane::test::FakeAfcBackend;

namespace {

// "path type", with "-> video" for a live photo and " paired" for a paired video.
QStringList describe(const QList<MediaItemPtr>& items) {
    QStringList out;
    for (const MediaItemPtr& item : items) {
        // Indexed by the numeric value of MediaType, so the order here must match the enum. A type
        // added to the enum needs a name here too, or the look-up reads past the array.
        static const char* names[] = {"photo", "video", "livePhoto", "other"};
        QString line = item->path + QLatin1Char(' ') + QLatin1String(names[int(item->type)]);
        if (item->pairedVideo)
            line += QStringLiteral(" -> ") + *item->pairedVideo;
        if (item->isPairedVideo)
            line += QStringLiteral(" paired");
        out.append(line);
    }
    return out;
}

struct Tree {
    const char* folder;
    QStringList entries;  // a trailing "/" marks a folder
};

// `expected` holds describe() lines in result order, and `listed` the folders in the order the
// scanner asked for them, so a folder that is skipped or read twice shows up even when the items
// are right.
struct ScanCase {
    const char* name;
    QList<Tree> tree;
    QStringList failing;
    int cancelAfter;  // folders allowed before isCancelled answers true; -1: never
    QStringList expected;
    QStringList listed;
};

}  // namespace

TEST(MediaScanner, EdgeCases) {
    const QString d = QStringLiteral("/DCIM/100APPLE/");
    // Items come back in descending path order, so `clip.3GP` precedes `IMG_0005.Jpeg` because 'c'
    // sorts above 'I'. When two names in a folder have the same upper-cased form, the one listed
    // later is kept: `a.jpg` gives way to `A.JPG`, and `straße.jpg` to `STRASSE.JPG`, since ß
    // upper-cases to SS. In the last row the scan stops before 101APPLE, yet the items already
    // found are still sorted.
    const ScanCase cases[] = {
        {"dot names are neither items nor entered",
         {{"/DCIM", {".hidden/", "100APPLE/", ".DS_Store", "._IMG_0001.JPG"}},
          {"/DCIM/.hidden", {"IMG_0009.JPG"}},
          {"/DCIM/100APPLE", {".IMG_0002.JPG", "IMG_0001.JPG"}}},
         {}, -1, {d + "IMG_0001.JPG photo"}, {"/DCIM", "/DCIM/100APPLE"}},
        {"live pair",
         {{"/DCIM", {"100APPLE/"}}, {"/DCIM/100APPLE", {"IMG_0001.MOV", "IMG_0001.HEIC"}}},
         {}, -1,
         {d + "IMG_0001.MOV video paired", d + "IMG_0001.HEIC livePhoto -> " + d + "IMG_0001.MOV"},
         {"/DCIM", "/DCIM/100APPLE"}},
        {"two photos share one lower-case video",
         {{"/DCIM", {"100APPLE/"}},
          {"/DCIM/100APPLE", {"IMG_0001.JPG", "IMG_0001.HEIC", "img_0001.mov"}}},
         {}, -1,
         {d + "img_0001.mov video paired", d + "IMG_0001.JPG livePhoto -> " + d + "img_0001.mov",
          d + "IMG_0001.HEIC livePhoto -> " + d + "img_0001.mov"},
         {"/DCIM", "/DCIM/100APPLE"}},
        {"MP4 and M4V never pair; other folders never pair",
         {{"/DCIM", {"100APPLE/", "101APPLE/"}},
          {"/DCIM/100APPLE", {"IMG_0002.HEIC", "IMG_0002.MP4", "IMG_0004.JPG", "IMG_0004.m4v",
                              "IMG_0003.JPG"}},
          {"/DCIM/101APPLE", {"IMG_0003.MOV"}}},
         {}, -1,
         {"/DCIM/101APPLE/IMG_0003.MOV video", d + "IMG_0004.m4v video", d + "IMG_0004.JPG photo",
          d + "IMG_0003.JPG photo", d + "IMG_0002.MP4 video", d + "IMG_0002.HEIC photo"},
         {"/DCIM", "/DCIM/100APPLE", "/DCIM/101APPLE"}},
        {"unknown extensions and case duplicates",
         {{"/DCIM", {"100APPLE/"}},
          {"/DCIM/100APPLE", {"notes.txt", "README", "a.jpg", "IMG_0005.Jpeg", "A.JPG", "clip.3GP"}}},
         {}, -1,
         {d + "clip.3GP video", d + "IMG_0005.Jpeg photo", d + "A.JPG photo"},
         {"/DCIM", "/DCIM/100APPLE"}},
        {"names beyond ASCII are keyed and paired as upper-cased by QString",
         {{"/DCIM", {"100APPLE/"}},
          {"/DCIM/100APPLE", {"été.HEIC", "ÉTÉ.MOV", "straße.jpg", "STRASSE.JPG", "x.JPＧ"}}},
         {}, -1,
         {d + "été.HEIC livePhoto -> " + d + "ÉTÉ.MOV", d + "ÉTÉ.MOV video paired", d + "STRASSE.JPG photo"},
         {"/DCIM", "/DCIM/100APPLE"}},
        {"a folder reached twice is listed once",
         {{"/DCIM", {"100APPLE/", "102APPLE/", "100APPLE/", "101APPLE/"}},
          {"/DCIM/100APPLE", {"IMG_0100.JPG", "IMG_0999.JPG"}},
          {"/DCIM/101APPLE", {"IMG_0001.PNG"}},
          {"/DCIM/102APPLE", {"IMG_0002.PNG"}}},
         {}, -1,
         {"/DCIM/102APPLE/IMG_0002.PNG photo", "/DCIM/101APPLE/IMG_0001.PNG photo", d + "IMG_0999.JPG photo",
          d + "IMG_0100.JPG photo"},
         {"/DCIM", "/DCIM/100APPLE", "/DCIM/102APPLE", "/DCIM/101APPLE"}},
        {"no DCIM", {}, {}, -1, {}, {"/DCIM"}},
        {"cancelled before the first folder",
         {{"/DCIM", {"100APPLE/"}}, {"/DCIM/100APPLE", {"IMG_0001.JPG"}}}, {}, 0, {}, {}},
        {"cancelled after two folders keeps what was gathered, sorted",
         {{"/DCIM", {"100APPLE/", "101APPLE/", "IMG_0000.JPG"}},
          {"/DCIM/100APPLE", {"IMG_0001.JPG", "IMG_0003.JPG"}},
          {"/DCIM/101APPLE", {"IMG_0002.JPG"}}},
         {}, 2,
         {"/DCIM/IMG_0000.JPG photo", d + "IMG_0003.JPG photo", d + "IMG_0001.JPG photo"},
         {"/DCIM", "/DCIM/100APPLE"}},
    };
    for (const ScanCase& c : cases) {
        FakeAfcBackend backend;
        for (const Tree& t : c.tree)
            backend.addFolder(QLatin1String(t.folder), t.entries);
        backend.failing = c.failing;
        int asked = 0;
        QStringList progress;
        MediaScanner scanner(&backend);
        const auto items = corvane::test::waitFor(scanner.scan(
            [&] { return c.cancelAfter >= 0 && asked++ >= c.cancelAfter; },
            [&](const QString& folder, int found) {
                progress.append(folder + QLatin1Char(':') + QString::number(found));
            }));
        EXPECT_EQ(describe(items), c.expected) << c.name;
        // Checked apart from the items, because an unwanted listing, such as one of `.hidden` or
        // one made after cancelling, could leave the result unchanged.
        EXPECT_EQ(backend.listed, c.listed) << c.name;
    }
}

// A listing that fails never leaves a partial library: the scan fails with
// the listing's error, or as "phone disconnected" when the phone went away.
TEST(MediaScanner, AFailedListingFailsTheWholeScan) {
    for (const bool attached : {true, false}) {
        FakeAfcBackend backend;
        backend.addFolder(QStringLiteral("/DCIM"), {QStringLiteral("100APPLE/"), QStringLiteral("101APPLE/")});
        backend.addFolder(QStringLiteral("/DCIM/100APPLE"), {QStringLiteral("IMG_0001.JPG")});
        // The second subfolder fails, after 100APPLE could already have given an item, so there is
        // something partial to discard.
        backend.failing = {QStringLiteral("/DCIM/101APPLE")};
        backend.attached = attached;
        MediaScanner scanner(&backend);
        QString error;
        try {
            // Both callbacks are empty, so the scan has to run without them. If nothing is thrown,
            // `error` stays empty and the comparison below fails.
            corvane::test::waitFor(scanner.scan({}, {}));
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(error, attached ? QStringLiteral("afcclient exited with 1: Error: Permission denied")
                                  : QStringLiteral("phone disconnected"));
    }
}

TEST(MediaScanner, ItemsCarryEntryValuesAndProgressIsReportedAroundEachListing) {
    FakeAfcBackend backend;
    backend.addFolder(QStringLiteral("/DCIM"), {QStringLiteral("100APPLE/"), QStringLiteral("EMPTY/")});
    backend.addFolder(QStringLiteral("/DCIM/100APPLE"),
                      {QStringLiteral("IMG_0001.HEIC"), QStringLiteral("IMG_0001.MOV")});
    QStringList progress;
    MediaScanner scanner(&backend);
    const auto items = corvane::test::waitFor(scanner.scan({}, [&](const QString& folder, int found) {
        progress.append(folder + QLatin1Char(':') + QString::number(found));
    }));
    // Each folder is reported before and after its listing with the running total of items. /DCIM
    // holds only folders and stays at 0, 100APPLE goes from 0 to 2, and EMPTY repeats 2 because
    // the count is not reset per folder.
    EXPECT_EQ(progress, (QStringList{"/DCIM:0", "/DCIM:0", "/DCIM/100APPLE:0", "/DCIM/100APPLE:2",
                                     "/DCIM/EMPTY:2", "/DCIM/EMPTY:2"}));
    ASSERT_EQ(items.size(), 2);
    // The MOV sorts above the HEIC in descending order, so the photo is at index 1.
    const MediaItemPtr& photo = items[1];
    EXPECT_EQ(photo->name, QStringLiteral("IMG_0001.HEIC"));
    EXPECT_EQ(photo->size, 1000);
    EXPECT_EQ(photo->modified, QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
    EXPECT_FALSE(photo->created.has_value());
    // The MOV was listed second and carries 1001, the HEIC first with 1000. Sorting must not mix
    // up the values of the two entries.
    EXPECT_EQ(items[0]->size, 1001);
}
