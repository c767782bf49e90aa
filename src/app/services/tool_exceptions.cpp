/*
 * Failures of external tools as exceptions that keep their text both as a QString and as UTF-8
 * bytes for what().
 */
#include "services/tool_exceptions.h"

namespace corvane {

// text() reads tool_ and output_, so both must be initialised before what_.
ToolFailedException::ToolFailedException(QString tool, ProcessOutput output)
    : tool_(std::move(tool)), output_(std::move(output)), what_(text().toUtf8()) {}

QString ToolFailedException::text() const {
    return tool_ + QStringLiteral(" exited with ") + QString::number(output_.exitCode) +
           QStringLiteral(": ") + output_.combined();
}

ToolNotFoundException::ToolNotFoundException(QString tool)
    : tool_(std::move(tool)), what_(text().toUtf8()) {}

QString ToolNotFoundException::text() const { return QStringLiteral("Tool not found: ") + tool_; }

}  // namespace corvane
