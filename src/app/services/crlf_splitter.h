#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

// Turns text chunks into lines. Every single carriage return or line feed
// ends a line (so progress output that rewrites its line with CR arrives as
// separate lines); pieces that are blank after trimming are dropped, the
// others are delivered untrimmed. A line split across chunks stays whole.
class CrLfSplitter {
public:
    // Adds a chunk and returns the lines it completed.
    QStringList add(const QString& chunk);
    // Ends the input: returns what is left over unless it is blank.
    QStringList finish();

private:
    QString carry_;
};

}  // namespace corvane
