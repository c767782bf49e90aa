#pragma once

#include <QDateTime>

#include <optional>
#include <vector>

namespace corvane {

// Turns many instants into local date-times quickly. A Qt::LocalTime
// QDateTime re-reads the time-zone setting (a file-system look-up) and asks
// the C library twice on every construction; this reads the setting once, at
// construction, and looks up the offset from UTC once per day: a day whose
// first and last second have the same offset has it throughout, as zones
// never change their offset twice within one day (the closest two changes in
// the tz database are days apart); on a day with a change, each instant is
// looked up by itself. The results carry the offset (Qt::OffsetFromUTC, or
// Qt::UTC where local time is UTC): the same instant and the same local date()
// and time() as a Qt::LocalTime value. Instants outside 1900-2100 take Qt's
// own Qt::LocalTime conversion. Not shared between threads.
class LocalTimeConverter {
public:
    LocalTimeConverter();

    // The local date-time of `msecs` since 1970-01-01 00:00 UTC; invalid
    // where QDateTime cannot hold it.
    QDateTime fromMSecsSinceEpoch(qint64 msecs);

private:
    struct Day {
        qint64 number = 0;  // days since 1970-01-01 (UTC)
        int offset = 0;     // seconds east of UTC, when `uniform`
        bool known = false;
        bool uniform = false;  // one offset from the first second to the last
    };

    // The local offset from UTC at `second` since the epoch, from the C
    // library; none when it cannot tell.
    static std::optional<int> offsetAt(qint64 second);

    std::vector<Day> days_;  // direct-mapped by day number
};

}  // namespace corvane
