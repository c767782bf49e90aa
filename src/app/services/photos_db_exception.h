#pragma once

#include <QString>

#include <stdexcept>

namespace corvane {

// Error of the Photos database reader, carrying one message text.
class PhotosDbException : public std::runtime_error {
public:
    explicit PhotosDbException(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

}  // namespace corvane
