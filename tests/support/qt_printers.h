/*
 * Overloads gtest's PrintTo for strings, string lists and times, so a failed comparison shows
 * their text between quotes or as a date.
 */
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable gtest messages for Qt values.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", " : "") << '"' << list[i].toStdString() << '"';
    *os << ']';
}
// An invalid time has no text form, so it prints as (none).
inline void PrintTo(const QDateTime& time, std::ostream* os) {
    *os << (time.isValid() ? time.toString(Qt::ISODate).toStdString() : std::string("(none)"));
}
