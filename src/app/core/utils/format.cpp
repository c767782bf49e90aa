/*
 * Formats numbers, sizes, times and dates as display text in English or Persian, and converts
 * between the Gregorian and Jalali calendars. Texts are put together with ASCII digits, and
 * digits() replaces these at the end when Persian is asked for. Points in time are moved to local
 * time before their calendar day is read. The Jalali helpers rest on two opposite conversions,
 * gregorianOf() and toJalali(), and the leap year test runs one after the other.
 */
#include "core/utils/format.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

constexpr char16_t kPersianZero = u'\u06F0';  // Persian digits are U+06F0..U+06F9
constexpr char16_t kPersianSeparator = u'\u066C';

// Indexed by the power of 1024, 0 to 4; both unit tables must keep the same length and order.
const char16_t* const kUnitsEn[] = {u"B", u"KB", u"MB", u"GB", u"TB"};
const char16_t* const kUnitsFa[] = {u"بایت", u"کیلوبایت", u"مگابایت", u"گیگابایت", u"ترابایت"};

const char16_t* const kJalaliMonths[] = {
    u"فروردین", u"اردیبهشت", u"خرداد", u"تیر", u"مرداد", u"شهریور",
    u"مهر",     u"آبان",     u"آذر",   u"دی",  u"بهمن",  u"اسفند",
};
const char* const kMonthsShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthsFull[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Gregorian month lengths in a common year.
constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

QString pad2(qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// `month` must be 1 to 12, since it indexes the table unchecked.
QString jalaliMonthName(int month) { return QString::fromUtf16(kJalaliMonths[month - 1]); }

// The Gregorian date of a Jalali date: the calendar half of fromJalali. Days
// past the end of December carry into the next year.
QDate gregorianOf(qint64 jy, qint64 jm, qint64 jd) {
    qint64 gy = jy > 979 ? 1600 : 621;
    if (jy > 979)
        jy -= 979;
    // Counts days from the start of the base year. A 33-year cycle has 8 leap days, and the
    // remaining years add (r + 3) / 4. For 1 Farvardin 1403, jy is 424, so this is 154760 + 96 + 7
    // + 78 + 1 = 154942.
    qint64 days = 365 * jy + 8 * (jy / 33) + (jy % 33 + 3) / 4 + 78 + jd +
                  (jm <= 6 ? 31 * (jm - 1) : 30 * (jm - 7) + 186);
    // 400 Gregorian years have 146097 days. In the example one such block fits, giving year 2000
    // and 8845 days left; six four-year groups then lead to 2024 with 79 days left, which is 20
    // March.
    gy += 400 * (days / 146097);
    days %= 146097;
    // The first century of a 400-year block has one day more than the 36524 of the others, hence
    // the comparison with > and the day taken off before dividing.
    if (days > 36524) {
        gy += 100 * ((days - 1) / 36524);
        days = (days - 1) % 36524;
        // These centuries open with a common year. The added day stands in for its missing 29
        // February, so that the division by 1461 below still fits.
        if (days >= 365)
            ++days;
    }
    gy += 4 * (days / 1461);
    days %= 1461;
    // The first year of a four-year group is the long one, with days 0 to 365; the later ones have
    // 365 days each, counted after taking that extra day off.
    if (days >= 366) {
        gy += (days - 1) / 365;
        days = (days - 1) % 365;
    }
    qint64 gd = days + 1;
    const bool leap = (gy % 4 == 0 && gy % 100 != 0) || gy % 400 == 0;
    int gm = 1;
    for (; gm <= 12; ++gm) {
        const int length = gm == 2 && leap ? 29 : kMonthDays[gm - 1];
        if (gd <= length)
            break;
        gd -= length;
    }
    if (gm > 12)
        gm = 12;
    return QDate(int(gy), gm, 1).addDays(gd - 1);
}

}  // namespace

QString Fmt::digits(const QString& text, bool fa) {
    if (!fa)
        return text;
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            c = QChar(char16_t(kPersianZero + (u - u'0')));
    }
    return out;
}

QString Fmt::number(qint64 n, bool fa) {
    const QString plain = QString::number(n);
    // The minus sign stays out of the grouping; counted as a digit it would turn -123 into
    // "-,123".
    const qsizetype sign = n < 0 ? 1 : 0;
    const QChar separator = fa ? QChar(kPersianSeparator) : QLatin1Char(',');
    QString out = plain.left(sign);
    const qsizetype count = plain.size() - sign;
    for (qsizetype i = 0; i < count; ++i) {
        // A separator goes wherever a multiple of three digits remains: 1234567 has seven digits,
        // so before the second and the fifth, giving 1,234,567.
        if (i > 0 && (count - i) % 3 == 0)
            out += separator;
        out += plain.at(sign + i);
    }
    return digits(out, fa);
}

QString Fmt::bytes(qint64 n, bool fa) {
    const auto* const* units = fa ? kUnitsFa : kUnitsEn;
    if (n < 1)
        return digits(QStringLiteral("0 ") + QString::fromUtf16(units[0]), fa);
    // The largest unit not above n. Counted in integers: the logarithm ratio
    // comes out just below a whole number at exact powers (1 GiB would read
    // "1024 MB").
    int i = 0;
    qint64 scale = 1;
    // Stops at the last unit, so larger sizes just get a larger number, such as "2048 TB".
    // Dividing n instead of multiplying the scale keeps the test from overflowing.
    while (i < 4 && n / scale >= 1024) {
        scale *= 1024;
        ++i;
    }
    const double value = double(n) / double(scale);
    // Plain bytes and values from 100 up are shown whole: 1536 reads "1.5 KB", 153600 reads "150
    // KB".
    const int decimals = i != 0 && value < 100 ? 1 : 0;
    return digits(QString::number(value, 'f', decimals) + QLatin1Char(' ') + QString::fromUtf16(units[i]), fa);
}

QString Fmt::percent(double fraction, bool fa) {
    double value = fraction * 100;
    // Must come before the clamp, which would let a NaN through to the integer conversion.
    // Infinities are clamped to 0 or 100.
    if (std::isnan(value))
        value = 0;
    value = std::clamp(value, 0.0, 100.0);
    return digits(QString::number(qint64(std::round(value))) + QLatin1Char('%'), fa);
}

QString Fmt::duration(std::chrono::milliseconds d, bool fa) {
    const qint64 ms = d.count();
    const qint64 hours = ms / 3600000;
    // Each smaller unit is the total in that unit minus what the larger ones cover: 3725000 ms is
    // 1 hour, 62 - 60 = 2 minutes and 3725 - 3720 = 5 seconds, so "01:02:05". Fractions of a
    // second are dropped.
    const qint64 minutes = ms / 60000 - 60 * hours;
    const qint64 secs = ms / 1000 - 60 * (ms / 60000);
    const QString text = hours >= 1 ? pad2(hours) + QLatin1Char(':') + pad2(minutes) + QLatin1Char(':') + pad2(secs)
                                    : pad2(minutes) + QLatin1Char(':') + pad2(secs);
    return digits(text, fa);
}

QString Fmt::seconds(double seconds, bool fa) {
    const double ms = seconds * 1000;
    // Not a number (or out of range) reads as zero rather than as garbage.
    const qint64 whole = std::isfinite(ms) && std::abs(ms) < 9.2e18 ? qint64(std::round(ms)) : 0;
    return duration(std::chrono::milliseconds(whole), fa);
}

QString Fmt::eta(std::chrono::milliseconds d, bool fa) {
    const qint64 ms = d.count();
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms / 60000;
    const qint64 secs = ms / 1000;
    QString text;
    // Shows at most two units, the largest ones: 3725 seconds read "1h 2m", 65 read "1m 5s" and 45
    // read "45s".
    if (hours >= 1) {
        text = fa ? QStringLiteral("%1 ساعت %2 دقیقه").arg(hours).arg(minutes - 60 * hours)
                  : QStringLiteral("%1h %2m").arg(hours).arg(minutes - 60 * hours);
    } else if (minutes < 1) {
        text = fa ? QStringLiteral("%1 ثانیه").arg(secs) : QStringLiteral("%1s").arg(secs);
    } else {
        text = fa ? QStringLiteral("%1 دقیقه %2 ثانیه").arg(minutes).arg(secs - 60 * minutes)
                  : QStringLiteral("%1m %2s").arg(minutes).arg(secs - 60 * minutes);
    }
    return digits(text, fa);
}

QString Fmt::date(const std::optional<QDateTime>& t, bool fa, bool withTime) {
    if (!t || !t->isValid())
        return QString();
    // The day is taken after the conversion, because a late UTC evening can already be the next
    // day locally.
    const QDateTime local = t->toLocalTime();
    const QDate day = local.date();
    const QString suffix = withTime ? QStringLiteral("  ") + pad2(local.time().hour()) + QLatin1Char(':') +
                                          pad2(local.time().minute())
                                    : QString();
    if (fa) {
        const Jalali j = toJalali(day.year(), day.month(), day.day());
        return digits(QStringLiteral("%1 %2 %3").arg(j[2]).arg(jalaliMonthName(j[1])).arg(j[0]) + suffix, true);
    }
    return QStringLiteral("%1 %2 %3")
               .arg(day.day())
               .arg(QLatin1String(kMonthsShort[day.month() - 1]))
               .arg(day.year()) +
           suffix;
}

QString Fmt::monthYear(const QDateTime& t, bool fa) {
    if (!t.isValid())
        return QString();
    const QDate day = t.toLocalTime().date();
    if (fa) {
        const Jalali j = toJalali(day.year(), day.month(), day.day());
        return digits(jalaliMonthName(j[1]) + QLatin1Char(' ') + QString::number(j[0]), true);
    }
    return QLatin1String(kMonthsFull[day.month() - 1]) + QLatin1Char(' ') + QString::number(day.year());
}

Fmt::Jalali Fmt::toJalali(int gy, int gm, int gd) {
    qint64 jy = gy > 1600 ? 979 : 0;
    qint64 y = gy > 1600 ? gy - 1600 : gy - 621;
    // This year's leap day counts only from March on; kMonthDays gives February 28 days, so the
    // leap terms here have to supply the 29th.
    const qint64 gy2 = gm > 2 ? y + 1 : y;
    qint64 days = 365 * y + (gy2 + 3) / 4 + (gy2 + 399) / 400 - (gy2 + 99) / 100 - 80 + gd;
    for (int m = 1; m < gm && m <= 12; ++m)
        days += kMonthDays[m - 1];
    // 12053 days are one 33-year cycle, 33 * 365 + 8. For 20 March 2024 the count is 154863: 12
    // cycles leave 10227, exactly 7 groups of 1461, so the year is 979 + 396 + 28 = 1403 and day 0
    // is 1 Farvardin.
    jy += 33 * (days / 12053);
    days %= 12053;
    jy += 4 * (days / 1461);
    days %= 1461;
    if (days >= 366) {
        jy += (days - 1) / 365;
        days = (days - 1) % 365;
    }
    // The first six months have 31 days each, 186 together; day 186, counted from 0, is therefore
    // the first of month 7.
    if (days < 186)
        return {int(jy), int(1 + days / 31), int(1 + days % 31)};
    return {int(jy), int(7 + (days - 186) / 30), int(1 + (days - 186) % 30)};
}

QDateTime Fmt::fromJalali(int jy, int jm, int jd) {
    // The first moment of the day: midnight, or the first valid time when a
    // daylight-saving change skips midnight (Tehran until 2022, São Paulo
    // until 2019), where a plain midnight would be an invalid time point.
    return gregorianOf(jy, jm, jd).startOfDay(Qt::LocalTime);
}

bool Fmt::isJalaliLeap(int jy) {
    // Day 30 of month 12 survives the round trip only in a leap year: 1403/12/30 becomes 20 March
    // 2025 and comes back unchanged, while 1404/12/30 comes back as 1405/1/1.
    const QDate day = gregorianOf(jy, 12, 30);
    return toJalali(day.year(), day.month(), day.day()) == Jalali{jy, 12, 30};
}

int Fmt::jalaliMonthLength(int jy, int jm) {
    if (jm <= 6)
        return 31;
    if (jm <= 11)
        return 30;
    return isJalaliLeap(jy) ? 30 : 29;
}

}  // namespace corvane
