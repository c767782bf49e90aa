/*
 * Feeds fixed text to the static parsers that turn afcclient output into AfcEntry lists, sizes and
 * paths, without running a process. Most tests are tables: each row holds an input and the wanted
 * result, and the loop below it compares the two. The detailed listing gets the closest look,
 * because its dates are turned into local times, which depend on the zone in TZ. Those time tests
 * set TZ first and only then build the listing and parse it.
 */
#include "services/afc_client_backend.h"
#include "support/qt_printers.h"
#include "support/scoped_env.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Joins with a slash of its own, so the folder must come without a trailing one. Leaving out the
// time gives an invalid QDateTime, which is what the rows with impossible dates expect.
AfcEntry entry(const QString& folder, const QString& name, bool isDir, qint64 size, const QDateTime& modified = {}) {
    return {folder + QLatin1Char('/') + name, name, isDir, size, modified};
}

}  // namespace

namespace corvane {
// Must stay in the namespace of AfcEntry, where GoogleTest finds it by argument-dependent lookup.
// A failed comparison then prints the fields instead of raw bytes.
inline void PrintTo(const AfcEntry& e, std::ostream* os) {
    *os << "{" << e.path.toStdString() << " | " << e.name.toStdString() << " | " << (e.isDir ? "dir" : "file")
        << " | " << e.size << " | ";
    ::PrintTo(e.modified, os);
    *os << "}";
}
}  // namespace corvane

TEST(AfcParsers, DetailedLinesOneByOne) {
    const QString dcim = QStringLiteral("/DCIM");
    struct Case {
        const char* name;
        QString line;
        AfcEntry want;
    };
    // Without the usual layout, the size is the number right before the date: "99999 1234
    // 2024-03-05" gives 1234. If that is 0, the largest other number wins, so "55 0" gives 55, and
    // without a date "1 512 70000 4" gives 70000. The row with 19 digits shows the switch between
    // the layouts: the size still fits 64 bits, but only the last field "b.JPG" is taken as the
    // name. In "2024-01-01 10:00" the last field is the name, so the time becomes midnight.
    const Case cases[] = {
        // The layout afcclient prints: names keep their spaces.
        {"real file", "-rw-r--r--    1 mobile mobile    2345678 05 Mar 2024 14:03:22 IMG_0001.HEIC",
         entry(dcim, "IMG_0001.HEIC", false, 2345678, local(2024, 3, 5, 14, 3, 22))},
        {"real folder with a small size", "drwxr-xr-x    3 mobile mobile         96 12 Jan 2024 09:15:02 100APPLE",
         entry(dcim, "100APPLE", true, 96, local(2024, 1, 12, 9, 15, 2))},
        {"real name with spaces", "-rw-r--r--    1 mobile mobile      12345 01 Feb 2024 10:00:00 My File (1).txt",
         entry(dcim, "My File (1).txt", false, 12345, local(2024, 2, 1, 10))},
        {"real name with double and trailing spaces",
         "-rw-r--r--    1 mobile mobile         10 01 Feb 2024 10:00:00 a  b.JPG ",
         entry(dcim, "a  b.JPG ", false, 10, local(2024, 2, 1, 10))},
        {"real wide size column", "-rw-r--r--    1 mobile mobile 12345678901 01 Feb 2024 10:00:00 big.MOV",
         entry(dcim, "big.MOV", false, 12345678901LL, local(2024, 2, 1, 10))},
        {"real unreadable attributes", "-rw-r--r--    0 mobile mobile          0 01 Jan 1970 00:00:00 IMG_0002.JPG",
         entry(dcim, "IMG_0002.JPG", false, 0, local(1970, 1, 1))},
        {"real link is not a folder", "lrwxrwxrwx    1 mobile mobile         12 01 Feb 2024 10:00:00 link",
         entry(dcim, "link", false, 12, local(2024, 2, 1, 10))},
        // The date is read by hand: impossible dates give an entry without a time.
        {"real leap day", "-rw-r--r--    1 mobile mobile 5 29 Feb 2024 23:59:59 a.JPG",
         entry(dcim, "a.JPG", false, 5, local(2024, 2, 29, 23, 59, 59))},
        {"real 29 February of a common year", "-rw-r--r--    1 mobile mobile 5 29 Feb 2023 10:00:00 a.JPG",
         entry(dcim, "a.JPG", false, 5)},
        {"real 31 April", "-rw-r--r--    1 mobile mobile 5 31 Apr 2024 10:00:00 a.JPG", entry(dcim, "a.JPG", false, 5)},
        {"real day 0", "-rw-r--r--    1 mobile mobile 5 00 Jan 2024 10:00:00 a.JPG", entry(dcim, "a.JPG", false, 5)},
        {"real year 0", "-rw-r--r--    1 mobile mobile 5 01 Jan 0000 10:00:00 a.JPG", entry(dcim, "a.JPG", false, 5)},
        {"real hour 24", "-rw-r--r--    1 mobile mobile 5 01 Jan 2024 24:00:00 a.JPG", entry(dcim, "a.JPG", false, 5)},
        {"real unknown month", "-rw-r--r--    1 mobile mobile 5 01 Foo 2024 10:00:00 a b.JPG",
         entry(dcim, "a b.JPG", false, 5)},
        {"a size of 19 digits is not the real layout",
         "-rw-r--r--    1 mobile mobile 1234567890123456789 01 Feb 2024 10:00:00 a b.JPG",
         entry(dcim, "b.JPG", false, 1234567890123456789LL)},
        // Other layouts: the name is the last field.
        {"ISO folder", "drwxr-xr-x 3 mobile mobile 96 2024-01-12 09:15 100APPLE",
         entry(dcim, "100APPLE", true, 96, local(2024, 1, 12, 9, 15))},
        {"ISO file", "-rwxr-xr-x 3 mobile mobile 96 2024-01-12 09:15 100APPLE",
         entry(dcim, "100APPLE", false, 96, local(2024, 1, 12, 9, 15))},
        {"no date: the largest number", "S_IFREG 1 512 70000 4 photo.jpg", entry(dcim, "photo.jpg", false, 70000)},
        {"size right before the date wins", "-rw 99999 1234 2024-03-05 10:00 a.jpg",
         entry(dcim, "a.jpg", false, 1234, local(2024, 3, 5, 10))},
        {"date alone when the time is the last field", "S_IFDIR 7 2024-01-01 10:00",
         entry(dcim, "10:00", true, 7, local(2024, 1, 1))},
        {"DIR anywhere in the mode", "type=dir 0 2024-01-01 X", entry(dcim, "X", true, 0, local(2024, 1, 1))},
        {"zero size falls back to the largest other number", "-rw 55 0 2024-03-05 10:00 b.jpg",
         entry(dcim, "b.jpg", false, 55, local(2024, 3, 5, 10))},
        {"unparsable date", "-rw 5 2024-99-99 c.jpg", entry(dcim, "c.jpg", false, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = AfcClientBackend::_parseLong(c.line + QStringLiteral("\n"), dcim);
        // Both assertions stop the test here, because first() on an empty list or an access to an
        // empty optional would be undefined.
        ASSERT_TRUE(entries.has_value());
        ASSERT_EQ(entries->size(), 1);
        EXPECT_EQ(entries->first(), c.want);
    }
}

TEST(AfcParsers, DetailedOutputAsAWhole) {
    // The trailing slash must not be doubled: the paths checked below have the form /DCIM/A.JPG.
    const QString folder = QStringLiteral("/DCIM/");
    struct Case {
        const char* name;
        QString output;
        std::optional<QStringList> names;  // none: not a detailed listing
    };
    // An empty list and no value mean different things: blank output is a folder without entries,
    // while text with no detailed line at all, such as an error or a plain listing, is not a
    // detailed listing. An error line next to a good entry is only skipped. In the last row ok.JPG
    // comes after the refused names, which shows that parsing goes on past them.
    const Case cases[] = {
        {"blank output is an empty folder", QStringLiteral(" \n\n"), QStringList{}},
        {"only . and .. is an empty folder",
         QStringLiteral("drwxr-xr-x 2 mobile mobile 64 01 Feb 2024 10:00:00 .\n"
                        "drwxr-xr-x 2 mobile mobile 64 01 Feb 2024 10:00:00 ..\n"),
         QStringList{}},
        {"an ERROR line alone", QStringLiteral("ERROR: something went wrong\n"), std::nullopt},
        {"afcclient's own error line alone", QStringLiteral("Error: Failed to list '/DCIM/x': Not found (8)\n"),
         std::nullopt},
        {"usage text", QStringLiteral("Usage: afcclient [OPTIONS]\n"), std::nullopt},
        {"a plain listing is not a detailed one", QStringLiteral("100APPLE\n101APPLE\n"), std::nullopt},
        {"skip lines around entries",
         QStringLiteral("total 8\r\n-rw-r--r--    1 mobile mobile 5 01 Feb 2024 10:00:00 A.JPG\r\n"
                        "error: half a line\n  Listing done\n"),
         QStringList{"A.JPG"}},
        {"hostile names never become entries",
         QStringLiteral("-rw-r--r--    1 mobile mobile 5 01 Feb 2024 10:00:00 ../../.bashrc\n"
                        "-rw-r--r--    1 mobile mobile 5 01 Feb 2024 10:00:00 a/b\n"
                        "-rw-r--r--    1 mobile mobile 5 01 Feb 2024 10:00:00 ..\n"
                        "-rw-r--r--    1 mobile mobile 5 01 Feb 2024 10:00:00 nul") +
             QChar(0) + QStringLiteral("x\n-rw-r--r--    1 mobile mobile 5 01 Feb 2024 10:00:00 ok.JPG\n"),
         QStringList{"ok.JPG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = AfcClientBackend::_parseLong(c.output, folder);
        // Once both sides agree on whether there is a value, a missing one has nothing more to
        // compare, and *c.names below can be read.
        ASSERT_EQ(entries.has_value(), c.names.has_value());
        if (!entries)
            continue;
        QStringList names;
        for (const AfcEntry& e : *entries) {
            names << e.name;
            EXPECT_EQ(e.path, QStringLiteral("/DCIM/") + e.name);
        }
        EXPECT_EQ(names, *c.names);
    }
}

TEST(AfcParsers, PlainListing) {
    // A plain listing has no type column, so the name alone decides what is a folder: 100APPLE,
    // 999abcde, dcim and PhotoData are, while 100APPLE.JPG and 12APPLE are files. Here the spaces
    // around a name are cut, unlike in the detailed layout, where a trailing space belongs to the
    // name. Size and time stay 0 and invalid.
    const QString output = QStringLiteral(
        "100APPLE\n999abcde\ndcim\nPhotoData\n  IMG_0001.JPG  \n.\n..\n\nError: Failed to list 'x': Not found (8)\n"
        "My File (1).txt\n100APPLE.JPG\n12APPLE\n../escape\n");
    // With the root as folder the paths must start with one slash, not two.
    const QList<AfcEntry> entries = AfcClientBackend::_parseShort(output, QStringLiteral("/"));
    const QList<AfcEntry> want = {
        {"/100APPLE", "100APPLE", true, 0, {}},        {"/999abcde", "999abcde", true, 0, {}},
        {"/dcim", "dcim", true, 0, {}},                {"/PhotoData", "PhotoData", true, 0, {}},
        {"/IMG_0001.JPG", "IMG_0001.JPG", false, 0, {}}, {"/My File (1).txt", "My File (1).txt", false, 0, {}},
        {"/100APPLE.JPG", "100APPLE.JPG", false, 0, {}}, {"/12APPLE", "12APPLE", false, 0, {}},
    };
    EXPECT_EQ(entries, want);
}

TEST(AfcParsers, SkipLinesAndPathNormalisation) {
    struct Skip {
        const char* line;
        bool skip;
    };
    // The word "total" counts only when white space follows, so "totally.jpg" stays a file name.
    // The error prefix is looser: it ignores case and needs no word end, so "errors.txt" is
    // skipped as well.
    const Skip skips[] = {
        {"total 24", true},   {"  total\t3", true},      {"totally.jpg", false}, {"afc: > ", true},
        {"Error: x", true},   {"eRRoR whatever", true},  {"ERROR: x", true},     {"Usage: afcclient", true},
        {"Listing /DCIM", true}, {"usage.jpg", false},  {"IMG_0001.JPG", false}, {"errors.txt", true},
    };
    for (const Skip& s : skips)
        EXPECT_EQ(AfcClientBackend::_skipLine(QString::fromUtf8(s.line)), s.skip) << s.line;

    // Backslashes become slashes and a leading slash is added only where there is none, so a path
    // that is already in this form comes back unchanged. An empty path means the root.
    EXPECT_EQ(AfcClientBackend::_norm(QStringLiteral("DCIM\\100APPLE\\IMG_0001.JPG")),
              QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"));
    EXPECT_EQ(AfcClientBackend::_norm(QStringLiteral("/DCIM")), QStringLiteral("/DCIM"));
    EXPECT_EQ(AfcClientBackend::_norm(QString()), QStringLiteral("/"));
}

// Listing times are local wall-clock times. Each must come out as the same
// instant, date and time that QDateTime gives for that local time, in zones
// with and without daylight saving, over a wide range of years and densely
// around every clock change (the zone's own transitions, seen from both
// sides). A skipped time keeps its date and time with the offset from
// before the change.
class ListingTimesInZone : public ::testing::TestWithParam<const char*> {};

TEST_P(ListingTimesInZone, MatchQDateTimeLocalTime) {
    corvane::test::ScopedEnv env;
    // Must come before the zone is read and the listing is parsed, since both depend on TZ.
    env.set("TZ", GetParam());
    QList<QDateTime> times;  // local wall-clock times, as UTC fields
    // Wall-clock times are kept as UTC values because UTC has no gaps or repeats, so addSecs moves
    // the fields evenly.
    const QDateTime first(QDate(1960, 1, 1), QTime(0, 7, 11), Qt::UTC);
    const QDateTime stop(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC);
    // The step is a day plus 1:17:13, so the time of day shifts with every sample: 00:07:11 on 1
    // January 1960 is followed by 01:24:24 on 2 January. This gives some 48,500 times.
    for (QDateTime t = first; t < stop; t = t.addSecs(25 * 3600 + 17 * 60 + 13))
        times << t;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (const QTimeZone::OffsetData& change : zone.transitions(first, stop)) {
        const QDateTime before = change.atUtc.addSecs(-1);
        // Adding the offset from before and from after the change to the same instant gives the
        // wall clock as seen from either side. New York's change of 10 March 2024 at 07:00 UTC
        // yields 02:00 with the old offset and 03:00 with the new one.
        const int offsets[] = {zone.offsetFromUtc(before), change.offsetFromUtc};
        // Steps of 900 seconds cover three hours on each side. In the New York example, k = 2 with
        // the old offset gives 02:30, a time that the clocks skipped.
        for (int k = -12; k <= 12; ++k)
            for (const int offset : offsets)
                times << change.atUtc.toUTC().addSecs(k * 900 + offset);
    }
    QString listing;
    // The listing has English month names, and the C locale writes them whatever the language of
    // the machine.
    QLocale c = QLocale::c();
    for (qsizetype i = 0; i < times.size(); ++i)
        listing += QStringLiteral("-rw-r--r--    1 mobile mobile 5 %1 n%2\n")
                       .arg(c.toString(times[i], QStringLiteral("dd MMM yyyy HH:mm:ss")))
                       .arg(i);

    const auto entries = AfcClientBackend::_parseLong(listing, QStringLiteral("/DCIM"));
    ASSERT_TRUE(entries.has_value());
    // Equal counts let index i stand for the same line in both lists below.
    ASSERT_EQ(entries->size(), times.size());
    int failures = 0;
    // Stops after five failures, since one wrong rule could otherwise print thousands of lines.
    for (qsizetype i = 0; i < times.size() && failures < 5; ++i) {
        const QDateTime want(times[i].date(), times[i].time(), Qt::LocalTime);
        const QDateTime got = (*entries)[i].modified;
        // A repeated time may be either of its two instants (QDateTime's
        // own choice there depends on earlier calls); any other time is
        // exactly QDateTime's instant.
        const QDateTime shown = got.toLocalTime();
        // This checks only the fields that the entry carries. A wrong offset shows up in the
        // comparison with the converted time, because toLocalTime takes the instant through the
        // zone again.
        const bool listed = got.isValid() && got.date() == times[i].date() && got.time() == times[i].time();
        // An invalid want marks a skipped time, for which a conversion would move the fields.
        // There the offset is compared with the one in force a day earlier: 02:30 on 10 March 2024
        // in New York must carry five hours behind UTC.
        const bool same = want.isValid()
                              ? listed && shown.date() == want.date() && shown.time() == want.time()
                              : listed && got.offsetFromUtc() == zone.offsetFromUtc(got.addSecs(-86400));
        if (!same) {
            ADD_FAILURE() << times[i].toString(Qt::ISODate).toStdString() << ": want "
                          << want.toString(Qt::ISODate).toStdString() << " got "
                          << got.toString(Qt::ISODate).toStdString();
            ++failures;
        }
    }
}

// UTC has no changes, so only the even sweep runs there. Lord Howe moves its clocks by half an
// hour and Apia once skipped a whole day, so a rule that assumes changes of one hour fails here.
INSTANTIATE_TEST_SUITE_P(Zones, ListingTimesInZone,
                         ::testing::Values("UTC", "Europe/Berlin", "America/New_York", "Asia/Tehran",
                                           "Australia/Lord_Howe", "Pacific/Apia"),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so Europe/Berlin becomes Europe_Berlin.
                             std::string name = info.param;
                             for (char& ch : name)
                                 if (ch == '/')
                                     ch = '_';
                             return name;
                         });

// A time that a clock change repeated is read as its first occurrence, the
// earlier instant: a file time set from it is never an hour late.
TEST(AfcParsers, RepeatedHourIsItsEarlierInstant) {
    struct Case {
        const char* zone;
        const char* listed;
        QDateTime utc;
    };
    // In New York 01:30 came first at 05:30 UTC, four hours behind, and again at 06:30 UTC, five
    // hours behind. In Tehran 23:30 came first at 19:00 UTC and again at 20:00 UTC.
    const Case cases[] = {
        {"America/New_York", "05 Nov 2023 01:30:00", QDateTime(QDate(2023, 11, 5), QTime(5, 30), Qt::UTC)},
        {"Asia/Tehran", "21 Sep 2021 23:30:00", QDateTime(QDate(2021, 9, 21), QTime(19, 0), Qt::UTC)},
    };
    for (const Case& c : cases) {
        corvane::test::ScopedEnv env;
        env.set("TZ", c.zone);
        const QString listing = QStringLiteral("-rw-r--r--    1 mobile mobile 5 %1 IMG_0001.JPG\n")
                                    .arg(QLatin1String(c.listed));
        const auto entries = AfcClientBackend::_parseLong(listing, QStringLiteral("/DCIM"));
        ASSERT_TRUE(entries && entries->size() == 1) << c.zone;
        // Comparing milliseconds since the epoch checks the instant alone, whatever offset or zone
        // the parsed value carries.
        EXPECT_EQ((*entries)[0].modified.toMSecsSinceEpoch(), c.utc.toMSecsSinceEpoch()) << c.zone;
    }
}

// The size is found by its key, in JSON as well as in plain "key: value" lines. Neither the 8 in
// the error text nor the st_blocks value may pass for a size; without st_size there is no answer.
TEST(AfcParsers, InfoSize) {
    EXPECT_EQ(AfcClientBackend::_parseInfoSize(QStringLiteral("{\n  \"st_size\": 20811,\n  \"st_blocks\": 48\n}\n")),
              20811);
    EXPECT_EQ(AfcClientBackend::_parseInfoSize(QStringLiteral("st_size: 3231\nst_blocks: 8\n")), 3231);
    EXPECT_EQ(AfcClientBackend::_parseInfoSize(
                  QStringLiteral("Error: Failed to get file info for /x: Object not found (8)\n")),
              std::nullopt);
    EXPECT_EQ(AfcClientBackend::_parseInfoSize(QStringLiteral("st_blocks: 8\n")), std::nullopt);
}
