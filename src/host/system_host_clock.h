#pragma once

#include "host/host_clock.h"

namespace corvane::host {

// The real clock, on QTimer and a steady clock.
class SystemHostClock final : public HostClock {
public:
    std::chrono::milliseconds now() const override;
    HostTimer callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn) override;
};

}  // namespace corvane::host
