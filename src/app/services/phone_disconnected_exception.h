#pragma once

#include <exception>

namespace corvane {

// The phone went away while something was being done with it. Its text is
// "phone disconnected".
class PhoneDisconnectedException : public std::exception {
public:
    const char* what() const noexcept override { return "phone disconnected"; }
};

}  // namespace corvane
