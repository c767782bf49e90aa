#pragma once

#include <QString>

namespace corvane {

// One file to delete over the delete channel: its name without folder, in
// the phone's own case, and its capture month as six digits (202403) or empty.
struct PtpTarget {
    QString name;
    QString month;
};

}  // namespace corvane
