#pragma once

#include <QDateTime>
#include <QString>

namespace corvane {

// One entry of a phone folder listing. modified is the local wall-clock time
// (it may carry the local offset from UTC instead of Qt::LocalTime:
// same instant, same date() and time()) and invalid when unknown; size is 0
// when unknown.
struct AfcEntry {
    QString path;
    QString name;
    bool isDir = false;
    qint64 size = 0;
    QDateTime modified;

    friend bool operator==(const AfcEntry&, const AfcEntry&) = default;
};

}  // namespace corvane
