#pragma once

#include <QString>

namespace corvane {

// The result of one tool run. exitCode is -9 when the runner killed the tool
// at its time limit (and -N when the tool died of signal N); stdErr then ends
// with the time-out note.
struct ProcessOutput {
    int exitCode = 0;
    QString stdOut;
    QString stdErr;

    // Standard output, a line feed and standard error, trimmed. Everything
    // that inspects a tool's messages reads this.
    QString combined() const { return (stdOut + QLatin1Char('\n') + stdErr).trimmed(); }
};

}  // namespace corvane
