#pragma once

#include <QDateTime>
#include <QString>

namespace corvane {

// One entry of a phone folder listing. modified is local time and invalid
// when unknown; size is 0 when unknown.
struct AfcEntry {
    QString path;
    QString name;
    bool isDir = false;
    qint64 size = 0;
    QDateTime modified;

    friend bool operator==(const AfcEntry&, const AfcEntry&) = default;
};

}  // namespace corvane
