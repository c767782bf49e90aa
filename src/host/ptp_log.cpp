/*
 * Passes each line to an optional sink and, when the environment switch is on, also writes it to
 * standard error. The switch and the sink live in function-local statics, so they are set up on
 * first use, whatever order the program's globals are initialised in.
 */
#include "host/ptp_log.h"

#include <QtGlobal>

#include <cstdio>

namespace corvane::host {

namespace {

std::function<void(const QString&)>& sink() {
    static std::function<void(const QString&)> s;
    return s;
}

bool logEnabled() {
    static const bool enabled = [] {
        const std::optional<QByteArray> value = qEnvironmentVariableIsSet("CORVANE_PTP_LOG")
                                                    ? std::optional<QByteArray>(qgetenv("CORVANE_PTP_LOG"))
                                                    : std::nullopt;
        return ptpLogSwitchOn(value);
    }();
    return enabled;
}

}  // namespace

bool ptpLogSwitchOn(const std::optional<QByteArray>& value) { return value && *value == "1"; }

void setPtpLogSink(std::function<void(const QString&)> s) { sink() = std::move(s); }

void ptpLog(const QString& message) {
    const bool enabled = logEnabled();
    if (sink())
        sink()(message);
    if (!enabled)
        return;
    const QByteArray line = QByteArrayLiteral("[ptp] ") + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    // Flushing after each line keeps the latest lines from being lost if the process ends
    // abruptly.
    std::fflush(stderr);
}

}  // namespace corvane::host
