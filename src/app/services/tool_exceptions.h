#pragma once

#include "models/process_output.h"

#include <QString>

#include <exception>

namespace corvane {

// A tool that ended with a non-zero exit code (a time-out included) when the
// caller asked for failures as exceptions. text() is what an error box shows.
class ToolFailedException : public std::exception {
public:
    ToolFailedException(QString tool, ProcessOutput output);

    const QString& tool() const { return tool_; }
    const ProcessOutput& output() const { return output_; }
    QString text() const;
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString tool_;
    ProcessOutput output_;
    QByteArray what_;
};

// A tool that the locator could not find anywhere.
class ToolNotFoundException : public std::exception {
public:
    explicit ToolNotFoundException(QString tool);

    const QString& tool() const { return tool_; }
    QString text() const;
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString tool_;
    QByteArray what_;
};

}  // namespace corvane
