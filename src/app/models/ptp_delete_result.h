#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace corvane {

// The outcome of one delete call: the names the host reports gone (upper
// case), the names it reports not deleted with their reason codes (upper
// case; "not_found", "ambiguous", ...) and, on failure, a reason code or
// error text for the call as a whole.
struct PtpDeleteResult {
    QSet<QString> deleted;
    std::optional<QString> errorText;
    QHash<QString, QString> notDeleted;
};

}  // namespace corvane
