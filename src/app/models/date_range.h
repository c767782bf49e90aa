#pragma once

#include <QDateTime>

#include <optional>

namespace corvane {

// A date filter's bounds as the date-range dialog returns them; either may
// be open.
struct DateRange {
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;

    bool operator==(const DateRange&) const = default;
};

}  // namespace corvane
