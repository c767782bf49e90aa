#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace corvane::host {

// The host's diagnostic log: lines prefixed "[ptp] " on standard error, only
// when CORVANE_PTP_LOG is exactly "1". The switch is read once, on first use,
// and kept for the life of the process.
void ptpLog(const QString& message);

// Whether a value of CORVANE_PTP_LOG (absent: nullopt) turns the log on.
bool ptpLogSwitchOn(const std::optional<QByteArray>& value);

// Tests observe every line, whatever the switch, through this sink; an empty
// function removes it.
void setPtpLogSink(std::function<void(const QString&)> sink);

}  // namespace corvane::host
