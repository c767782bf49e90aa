#include "core/utils/local_time_converter.h"
#include "support/scoped_env.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <vector>

using corvane::LocalTimeConverter;

namespace {

constexpr qint64 kMsPerDay = 86400000;

// The seconds (since 1970) at which the current zone changed its offset in
// 2022-2024: a walk in one-hour steps, then a search by halves.
std::vector<qint64> offsetChanges() {
    const auto offsetAt = [](qint64 second) {
        return QDateTime::fromSecsSinceEpoch(second, Qt::LocalTime).offsetFromUtc();
    };
    std::vector<qint64> changes;
    const qint64 from = 1640995200;  // 2022-01-01
    const qint64 to = 1735689600;    // 2025-01-01
    for (qint64 second = from + 3600; second < to; second += 3600) {
        if (offsetAt(second) == offsetAt(second - 3600))
            continue;
        qint64 lo = second - 3600, hi = second;  // the change lies in (lo, hi]
        while (hi - lo > 1) {
            const qint64 mid = (lo + hi) / 2;
            (offsetAt(mid) == offsetAt(hi) ? hi : lo) = mid;
        }
        changes.push_back(hi);
    }
    return changes;
}

struct ZoneCase {
    const char* zone;
    bool changesOffset;  // in 2022-2024
};

void PrintTo(const ZoneCase& c, std::ostream* os) {
    *os << c.zone;
}

class LocalTimeConverterZones : public ::testing::TestWithParam<ZoneCase> {};

}  // namespace

// Every result names the same instant and the same local date, time and
// offset as Qt's own Qt::LocalTime conversion: around each offset change
// (to the millisecond), on days that share a slot of the converter's day
// table, before 1970, at both ends of the span the converter handles itself
// and outside it.
TEST_P(LocalTimeConverterZones, AgreesWithQtLocalTime) {
    corvane::test::ScopedEnv env;
    env.set("TZ", GetParam().zone);
    const std::vector<qint64> changes = offsetChanges();
    EXPECT_EQ(!changes.empty(), GetParam().changesOffset);

    std::vector<qint64> instants = {
        0, -1, 999, -999, -1000, -1001,
        978307200000LL,        // 2001-01-01, the Core Data epoch
        -2208988800000LL,      // 1900-01-01, the first instant converted here
        -2208988800001LL,      // left to Qt
        4102444799999LL,       // 2099-12-31, the last one converted here
        4102444800000LL,       // 2100-01-01, left to Qt
        -5000000000000LL,      // 1811
        123456789012345000LL,  // far beyond any calendar in use
    };
    for (const qint64 second : changes) {
        for (const qint64 delta : {-3600000LL, -1001LL, -1LL, 0LL, 1LL, 999LL, 1000LL, 3600000LL})
            instants.push_back(second * 1000 + delta);
        instants.push_back(second * 1000 + 4096 * kMsPerDay);  // the same slot, another day
        instants.push_back(second * 1000 - 1);                 // and back
    }

    LocalTimeConverter converter;
    for (const qint64 ms : instants) {
        const QDateTime expected = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        const QDateTime actual = converter.fromMSecsSinceEpoch(ms);
        ASSERT_EQ(actual.isValid(), expected.isValid()) << ms;
        if (!expected.isValid())
            continue;
        EXPECT_EQ(actual.toMSecsSinceEpoch(), ms) << ms;
        EXPECT_EQ(actual.date(), expected.date()) << ms;
        EXPECT_EQ(actual.time(), expected.time()) << ms;
        EXPECT_EQ(actual.offsetFromUtc(), expected.offsetFromUtc()) << ms;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalTimeConverterZones,
    ::testing::Values(ZoneCase{"UTC", false}, ZoneCase{"Asia/Tehran", true},
                      ZoneCase{"America/New_York", true}, ZoneCase{"Australia/Lord_Howe", true},
                      ZoneCase{"Asia/Kathmandu", false}, ZoneCase{"Pacific/Chatham", true},
                      ZoneCase{"Europe/London", true}),
    [](const auto& info) {
        QByteArray name(info.param.zone);
        name.replace('/', '_');
        return name.toStdString();
    });
