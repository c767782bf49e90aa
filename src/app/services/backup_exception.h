#pragma once

#include <QString>

#include <stdexcept>

namespace corvane {

// Error of the backup service, carrying one message text (a short code such
// as "wrong_password", or the tool's output).
class BackupException : public std::runtime_error {
public:
    explicit BackupException(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

}  // namespace corvane
