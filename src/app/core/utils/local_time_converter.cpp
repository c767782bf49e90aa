#include "core/utils/local_time_converter.h"

#include <ctime>

namespace corvane {

namespace {

// 1900-01-01 and 2100-01-01 00:00 UTC: the span in which the C library's
// offsets have been checked against Qt's Qt::LocalTime conversion.
constexpr qint64 kFastFromMs = -2208988800000LL;
constexpr qint64 kFastToMs = 4102444800000LL;

constexpr qint64 kSecondsPerDay = 86400;
constexpr size_t kDaySlots = 4096;  // a power of two: eleven years without a clash

qint64 floorDiv(qint64 value, qint64 divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

}  // namespace

LocalTimeConverter::LocalTimeConverter() : days_(kDaySlots) {
    tzset();
}

std::optional<int> LocalTimeConverter::offsetAt(qint64 second) {
    const time_t t = static_cast<time_t>(second);
    tm parts{};
    // Unlike localtime, localtime_r need not read the setting again (glibc's
    // does not).
    if (!localtime_r(&t, &parts))
        return std::nullopt;
    return static_cast<int>(parts.tm_gmtoff);
}

QDateTime LocalTimeConverter::fromMSecsSinceEpoch(qint64 msecs) {
    if (msecs < kFastFromMs || msecs >= kFastToMs)
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    // Offsets change on whole seconds.
    const qint64 second = floorDiv(msecs, 1000);
    const qint64 dayNumber = floorDiv(second, kSecondsPerDay);
    Day& day = days_[static_cast<size_t>(dayNumber) & (kDaySlots - 1)];
    if (!day.known || day.number != dayNumber) {
        const std::optional<int> first = offsetAt(dayNumber * kSecondsPerDay);
        const std::optional<int> last = offsetAt(dayNumber * kSecondsPerDay + kSecondsPerDay - 1);
        day = Day{dayNumber, first.value_or(0), true, first && last && *first == *last};
    }
    std::optional<int> offset = day.offset;
    if (!day.uniform)
        offset = offsetAt(second);
    if (!offset)
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, *offset);
}

}  // namespace corvane
