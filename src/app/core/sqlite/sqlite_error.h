#pragma once

#include <QString>

#include <stdexcept>

namespace corvane {

// An error reported by the SQLite library, with its message.
class SqliteError : public std::runtime_error {
public:
    explicit SqliteError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

}  // namespace corvane
