#pragma once

#include <QString>

namespace corvane {

// One file to delete over the delete channel: its name without folder, in
// the phone's own case, its capture month as six digits (202403) or empty,
// and the size it was listed with (-1 when unknown).
struct PtpTarget {
    QString name;
    QString month;
    qint64 size = -1;
};

}  // namespace corvane
