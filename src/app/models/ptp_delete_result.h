#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace corvane {

// The outcome of one delete call: the names the host reports gone (upper
// case) and, on failure, a reason code or error text.
struct PtpDeleteResult {
    QSet<QString> deleted;
    std::optional<QString> errorText;
};

}  // namespace corvane
