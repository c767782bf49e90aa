/*
 * Checks the texts shown for numbers, sizes, percentages, durations and dates in English and
 * Persian, and the conversion between Gregorian and Jalali dates. Single values are compared with
 * tables of finished strings, while the calendar is walked day by day over two centuries in both
 * directions and in several time zones. The local zone comes from the TZ variable, which the whole
 * process shares, so a test that depends on it sets it through ScopedEnv before it makes its first
 * date. The walks use the Jalali month lengths as their yardstick, so those lengths are also
 * checked on their own for known years.
 */
#include "core/utils/format.h"
#include "support/scoped_env.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <ostream>

using namespace std::chrono_literals;
using corvane::Fmt;

namespace {

// One row of the table. The actual text is computed while the table is being built, so whatever it
// depends on, such as the zone, must be set before that.
struct TextCase {
    const char* what;
    QString actual;
    QString expected;
};

// Builds a time in the zone that is current at the call, so it must not be used before TZ is set.
QDateTime local(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// Every text function against the values it must give, under a fixed zone.
TEST(Fmt, TextsMatchTheTables) {
    corvane::test::ScopedEnv env;
    env.set("TZ", "UTC");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The less obvious rows: 1280 bytes are 1.25 KB and round up to 1.3. From 100 on the decimal
    // is dropped. 1048575 bytes stay in KB and read 1024, because the unit is chosen before
    // rounding. A duration cuts off part seconds, so 3599999 ms is 59:59, while seconds() first
    // rounds to whole milliseconds, so 59.9996 becomes 01:00. An eta of an hour or more drops its
    // seconds. The smallest qint64 has no positive counterpart, so it cannot be formatted by
    // negating it first.
    const TextCase cases[] = {
        {"digits fa", Fmt::digits(QStringLiteral("a0123456789b"), true), QStringLiteral("a۰۱۲۳۴۵۶۷۸۹b")},
        {"digits en", Fmt::digits(QStringLiteral("0123"), false), QStringLiteral("0123")},
        {"digits outside the basic plane", Fmt::digits(QStringLiteral("😀1𝟙"), true), QStringLiteral("😀۱𝟙")},
        {"number fa", Fmt::number(1234567, true), QStringLiteral("۱٬۲۳۴٬۵۶۷")},
        {"number 999", Fmt::number(999, false), QStringLiteral("999")},
        {"number 1000", Fmt::number(1000, false), QStringLiteral("1,000")},
        {"number 0", Fmt::number(0, false), QStringLiteral("0")},
        {"number negative", Fmt::number(-123456, false), QStringLiteral("-123,456")},
        {"number negative 4 digits", Fmt::number(-1234, false), QStringLiteral("-1,234")},
        {"number min", Fmt::number(std::numeric_limits<qint64>::min(), false),
         QStringLiteral("-9,223,372,036,854,775,808")},
        {"bytes 0 fa", Fmt::bytes(0, true), QStringLiteral("۰ بایت")},
        {"bytes 0", Fmt::bytes(0, false), QStringLiteral("0 B")},
        {"bytes negative", Fmt::bytes(-5, false), QStringLiteral("0 B")},
        {"bytes 1", Fmt::bytes(1, false), QStringLiteral("1 B")},
        {"bytes 1023", Fmt::bytes(1023, false), QStringLiteral("1023 B")},
        {"bytes 1024", Fmt::bytes(1024, false), QStringLiteral("1.0 KB")},
        {"bytes 1536", Fmt::bytes(1536, false), QStringLiteral("1.5 KB")},
        {"bytes 1280 rounds half up", Fmt::bytes(1280, false), QStringLiteral("1.3 KB")},
        {"bytes 102400", Fmt::bytes(102400, false), QStringLiteral("100 KB")},
        {"bytes 1048575", Fmt::bytes(1048575, false), QStringLiteral("1024 KB")},
        {"bytes 1 GiB", Fmt::bytes(1073741824LL, false), QStringLiteral("1.0 GB")},
        {"bytes 1 TiB", Fmt::bytes(1099511627776LL, false), QStringLiteral("1.0 TB")},
        {"bytes 2000 TiB", Fmt::bytes(2000 * 1099511627776LL, false), QStringLiteral("2000 TB")},
        {"bytes 1.5 MiB fa", Fmt::bytes(1572864, true), QStringLiteral("۱.۵ مگابایت")},
        {"percent", Fmt::percent(0.374, false), QStringLiteral("37%")},
        {"percent above", Fmt::percent(1.7, false), QStringLiteral("100%")},
        {"percent below", Fmt::percent(-0.2, false), QStringLiteral("0%")},
        {"percent half", Fmt::percent(0.005, false), QStringLiteral("1%")},
        {"percent nan", Fmt::percent(nan, false), QStringLiteral("0%")},
        {"percent fa", Fmt::percent(0.5, true), QStringLiteral("۵۰%")},
        {"duration h", Fmt::duration(3h + 2min + 1s, false), QStringLiteral("03:02:01")},
        {"duration 59 s", Fmt::duration(59s, false), QStringLiteral("00:59")},
        {"duration 0", Fmt::duration(0ms, false), QStringLiteral("00:00")},
        {"duration just below an hour", Fmt::duration(3599999ms, false), QStringLiteral("59:59")},
        {"duration 100 h", Fmt::duration(100h + 9s, false), QStringLiteral("100:00:09")},
        {"duration fa", Fmt::duration(4min + 9s, true), QStringLiteral("۰۴:۰۹")},
        {"seconds", Fmt::seconds(249.4, false), QStringLiteral("04:09")},
        {"seconds rounds to ms", Fmt::seconds(59.9996, false), QStringLiteral("01:00")},
        {"seconds nan", Fmt::seconds(nan, false), QStringLiteral("00:00")},
        {"eta 90 s", Fmt::eta(90s, false), QStringLiteral("1m 30s")},
        {"eta 90 s fa", Fmt::eta(90s, true), QStringLiteral("۱ دقیقه ۳۰ ثانیه")},
        {"eta 45 s", Fmt::eta(45s, false), QStringLiteral("45s")},
        {"eta 45 s fa", Fmt::eta(45s, true), QStringLiteral("۴۵ ثانیه")},
        {"eta 2 h 5 m", Fmt::eta(2h + 5min + 59s, false), QStringLiteral("2h 5m")},
        {"eta 1 h fa", Fmt::eta(1h, true), QStringLiteral("۱ ساعت ۰ دقیقه")},
        {"eta 0", Fmt::eta(0ms, false), QStringLiteral("0s")},
        {"date none", Fmt::date(std::nullopt, false), QString()},
        {"date none fa with time", Fmt::date(std::nullopt, true, true), QString()},
        {"date invalid", Fmt::date(QDateTime(), false), QString()},
        {"date", Fmt::date(local(2024, 3, 15, 9, 5), false), QStringLiteral("15 Mar 2024")},
        {"date with time", Fmt::date(local(2024, 3, 5, 9, 5), false, true), QStringLiteral("5 Mar 2024  09:05")},
        {"date fa", Fmt::date(local(2024, 3, 15, 23, 59), true), QStringLiteral("۲۵ اسفند ۱۴۰۲")},
        {"date fa with time", Fmt::date(local(2024, 3, 20, 0, 0), true, true),
         QStringLiteral("۱ فروردین ۱۴۰۳  ۰۰:۰۰")},
        {"date of a UTC time point is shown in local time",
         Fmt::date(QDateTime(QDate(2024, 1, 1), QTime(23, 30), Qt::UTC), false, true),
         QStringLiteral("1 Jan 2024  23:30")},
        {"month year", Fmt::monthYear(local(2024, 3, 15), false), QStringLiteral("March 2024")},
        {"month year fa", Fmt::monthYear(local(2024, 3, 15), true), QStringLiteral("اسفند ۱۴۰۲")},
        {"month year fa new year", Fmt::monthYear(local(2024, 3, 20), true), QStringLiteral("فروردین ۱۴۰۳")},
        {"month year december", Fmt::monthYear(local(1999, 12, 31), false), QStringLiteral("December 1999")},
    };
    // An expectation, so one wrong text does not hide the rows after it; the label says which row
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

// QML hands over plain numbers: undefined arrives as NaN, big sizes as
// doubles beyond the integer range.
TEST(Fmt, QmlNumbersThatAreNotWholeNumbers) {
    // This wrapper takes its numbers as doubles, so it has to deal with values that the integer
    // functions in Fmt can never receive.
    const corvane::FmtQml fmt;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(fmt.bytes(nan, false), QStringLiteral("0 B"));
    EXPECT_EQ(fmt.number(nan, false), QStringLiteral("0"));
    // Values beyond the range stop at the largest or smallest qint64. Converting such a double
    // directly would be undefined behaviour in C++.
    EXPECT_EQ(fmt.number(1e30, false), QStringLiteral("9,223,372,036,854,775,807"));
    EXPECT_EQ(fmt.number(-1e30, false), QStringLiteral("-9,223,372,036,854,775,808"));
    // The fraction is cut off, not rounded: 1234.9 gives 1,234.
    EXPECT_EQ(fmt.number(1234.9, false), QStringLiteral("1,234"));
    EXPECT_EQ(fmt.durationMs(nan, false), QStringLiteral("00:00"));
    EXPECT_EQ(fmt.etaMs(90000, true), QStringLiteral("۱ دقیقه ۳۰ ثانیه"));
}

// Local time is really used: under New York's zone a UTC instant shows its
// New York date and hour, on both sides of the spring change.
TEST(Fmt, DatesFollowTheLocalZoneAcrossDaylightSaving) {
    corvane::test::ScopedEnv env;
    env.set("TZ", "America/New_York");
    const QDateTime beforeChange(QDate(2024, 3, 10), QTime(6, 59), Qt::UTC);  // 01:59 EST
    const QDateTime afterChange(QDate(2024, 3, 10), QTime(7, 0), Qt::UTC);    // 03:00 EDT
    const QDateTime previousDay(QDate(2024, 3, 20), QTime(2, 0), Qt::UTC);    // 19 March, 22:00 EDT
    // The two instants are one minute apart, yet the shown hour jumps from 01:59 to 03:00, as the
    // offset changes from -5 to -4 hours.
    EXPECT_EQ(Fmt::date(beforeChange, false, true), QStringLiteral("10 Mar 2024  01:59"));
    EXPECT_EQ(Fmt::date(afterChange, false, true), QStringLiteral("10 Mar 2024  03:00"));
    // The instant falls on 20 March in UTC, which would be the first day of 1403. In New York it
    // is still 19 March, so the Persian text must name the last day of 1402.
    EXPECT_EQ(Fmt::date(previousDay, true, true), QStringLiteral("۲۹ اسفند ۱۴۰۲  ۲۲:۰۰"));
    EXPECT_EQ(Fmt::monthYear(previousDay, false), QStringLiteral("March 2024"));
    EXPECT_EQ(Fmt::fromJalali(1403, 1, 1), QDateTime(QDate(2024, 3, 20), QTime(0, 0), Qt::LocalTime));
    // Local midnight on 20 March is 04:00 UTC, because daylight saving already applies. QDateTime
    // compares instants, so a midnight taken in UTC would fail here.
    EXPECT_EQ(Fmt::fromJalali(1403, 1, 1).toUTC(), QDateTime(QDate(2024, 3, 20), QTime(4, 0), Qt::UTC));
}

TEST(Fmt, CalendarEdgeCases) {
    corvane::test::ScopedEnv env;
    env.set("TZ", "UTC");
    using J = Fmt::Jalali;
    // These rows sit on the turn of the year. 1402 has 365 days and ends with 29 Esfand on 19
    // March 2024. 1403 is a leap year, so 20 March 2025 is still its 30 Esfand and not yet the new
    // year.
    EXPECT_EQ(Fmt::toJalali(2024, 3, 20), (J{1403, 1, 1}));
    EXPECT_EQ(Fmt::toJalali(2024, 3, 19), (J{1402, 12, 29}));
    EXPECT_EQ(Fmt::toJalali(2025, 3, 20), (J{1403, 12, 30}));
    EXPECT_EQ(Fmt::toJalali(1979, 2, 11), (J{1357, 11, 22}));
    EXPECT_EQ(Fmt::fromJalali(1403, 1, 1), local(2024, 3, 20));
    EXPECT_EQ(Fmt::fromJalali(1402, 12, 29), local(2024, 3, 19));
    EXPECT_EQ(Fmt::fromJalali(1357, 11, 22), local(1979, 2, 11));
    EXPECT_TRUE(Fmt::isJalaliLeap(1403));
    EXPECT_FALSE(Fmt::isJalaliLeap(1402));
    EXPECT_EQ(Fmt::jalaliMonthLength(1402, 12), 29);
    EXPECT_EQ(Fmt::jalaliMonthLength(1403, 12), 30);
    // Months 6 and 7 stand on either side of the change from 31 to 30 days; only month 12 depends
    // on the leap year.
    EXPECT_EQ(Fmt::jalaliMonthLength(1403, 6), 31);
    EXPECT_EQ(Fmt::jalaliMonthLength(1403, 7), 30);
    // A day past the end of a month carries on into the next one.
    EXPECT_EQ(Fmt::fromJalali(1402, 12, 30), local(2024, 3, 20));
}

// Zones in which the calendar round trips run: a fixed one, two with
// daylight saving at 02:00, and two where daylight saving began at midnight,
// so that midnight itself did not exist on those days.
class JalaliInZone : public ::testing::TestWithParam<const char*> {};

// Every valid Jalali date of 1300-1500 maps to the first moment of a local
// day that converts back to the same Jalali date, and consecutive Jalali
// dates land on consecutive Gregorian days.
TEST_P(JalaliInZone, EveryDateOf1300To1500RoundTrips) {
    corvane::test::ScopedEnv env;
    env.set("TZ", GetParam());
    // Invalid until the first date has been handled, which is how the check for consecutive days
    // knows to skip that one.
    QDate previous;
    int failures = 0;
    // The limit on failures is looked at only between years, so a year that has begun is always
    // walked to its end and may report more than five.
    for (int y = 1300; y <= 1500 && failures < 5; ++y) {
        for (int m = 1; m <= 12; ++m) {
            const int length = Fmt::jalaliMonthLength(y, m);
            for (int d = 1; d <= length; ++d) {
                const QDateTime t = Fmt::fromJalali(y, m, d);
                const QDate day = t.date();
                const auto back = Fmt::toJalali(day.year(), day.month(), day.day());
                // Compared with the start of the day and not with 00:00, because in some of these
                // zones there are days whose first moment is 01:00.
                const bool startOfDay = t.isValid() && t == day.startOfDay(Qt::LocalTime);
                const bool next = !previous.isValid() || previous.addDays(1) == day;
                if (back != Fmt::Jalali{y, m, d} || !startOfDay || !next) {
                    ADD_FAILURE() << y << "/" << m << "/" << d << " -> " << t.toString(Qt::ISODate).toStdString()
                                  << " -> " << back[0] << "/" << back[1] << "/" << back[2];
                    ++failures;
                }
                // Set after a failure too, so one wrong date does not make every later date fail
                // as well.
                previous = day;
            }
        }
    }
}

// Gregorian days 1921-2121 in order give Jalali days in order: each the day
// after the previous one in the Jalali calendar's own month lengths.
TEST_P(JalaliInZone, ConsecutiveGregorianDaysAreConsecutiveJalaliDays) {
    corvane::test::ScopedEnv env;
    env.set("TZ", GetParam());
    const QDate last(2121, 12, 31);
    // The day before the loop begins, so that even the first day has a predecessor to be checked
    // against.
    Fmt::Jalali previous = Fmt::toJalali(1920, 12, 31);
    int failures = 0;
    for (QDate day(1921, 1, 1); day <= last && failures < 5; day = day.addDays(1)) {
        const auto j = Fmt::toJalali(day.year(), day.month(), day.day());
        Fmt::Jalali expected{previous[0], previous[1], previous[2] + 1};
        // After the last day of a month the next one begins, and after month 12 the next year.
        // 1402/12/29 is followed by 1403/1/1, as that month has 29 days, but 1403/12/29 by
        // 1403/12/30.
        if (previous[2] == Fmt::jalaliMonthLength(previous[0], previous[1]))
            expected = previous[1] == 12 ? Fmt::Jalali{previous[0] + 1, 1, 1} : Fmt::Jalali{previous[0], previous[1] + 1, 1};
        if (j != expected) {
            ADD_FAILURE() << day.toString(Qt::ISODate).toStdString() << " -> " << j[0] << "/" << j[1] << "/" << j[2];
            ++failures;
        }
        // Takes the converted date and not the expected one, so a single wrong result does not put
        // the rest of the walk out of step.
        previous = j;
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, JalaliInZone,
                         ::testing::Values("UTC", "Europe/Berlin", "America/New_York", "Asia/Tehran",
                                           "America/Sao_Paulo"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so America/New_York becomes America_New_York.
                             for (char& c : name)
                                 if (c == '/')
                                     c = '_';
                             return name;
                         });

// Where daylight saving skipped midnight, the day starts at 01:00; a plain
// local midnight would be an invalid time point.
TEST(Fmt, FromJalaliOnADayWithoutMidnight) {
    corvane::test::ScopedEnv env;
    env.set("TZ", "Asia/Tehran");
    const QDateTime t = Fmt::fromJalali(1401, 1, 2);  // 22 March 2022
    // The checks below read the date and time, which mean nothing for an invalid value, so the
    // test stops here in that case.
    ASSERT_TRUE(t.isValid());
    EXPECT_EQ(t.date(), QDate(2022, 3, 22));
    EXPECT_EQ(t.time(), QTime(1, 0));
    EXPECT_TRUE(Fmt::isJalaliLeap(1403));
    // The later start must not move the date: the text still names the second day of the year.
    EXPECT_EQ(Fmt::date(t, true), QStringLiteral("۲ فروردین ۱۴۰۱"));
}

}  // namespace
