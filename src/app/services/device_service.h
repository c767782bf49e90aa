#pragma once

#include "core/platform/apple_driver_state.h"
#include "models/apple_driver.h"
#include "models/device_info.h"
#include "models/pair_result.h"
#include "models/process_output.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

#include <qcorotask.h>

namespace corvane {

class ProcessRunner;

// Asks the libimobiledevice tools about the attached phones: which are
// attached, the selected one's properties, pairing and trust, backup
// encryption. Keeps no state between calls; tool messages are classified by
// fixed phrases in their lower-cased output.
class DeviceService {
public:
    explicit DeviceService(ProcessRunner* runner, AppleDriverProbe driverProbe = AppleDriverProbe::system());

    // Identifiers of the attached phones, in the tool's order; empty when
    // none is attached or usbmuxd is not running.
    QCoro::Task<QStringList> listDevices();
    // The raw "idevice_id -d -l" output, for the diagnostics report.
    QCoro::Task<ProcessOutput> debugListDevices();
    // Throws ToolFailedException when the phone does not answer the first
    // query; disk and battery figures degrade to unknown.
    QCoro::Task<DeviceInfo> info(QString udid);
    QCoro::Task<PairResult> pairStatus(QString udid);
    QCoro::Task<PairResult> pair(QString udid);
    // Whether the phone will encrypt its backups; none when unknown
    // (the tool missing included).
    QCoro::Task<std::optional<bool>> backupWillEncrypt(QString udid);
    // usbmuxd's state (no tool is run).
    AppleDriver appleDriverState() const { return driverProbe_.state(); }

    // "Key: Value" lines; keys with spaces and lines starting with ":" are skipped.
    static QMap<QString, QString> _parseKv(const QString& text);
    static PairState _classify(const QString& combined, int exitCode);
    static QStringList _parseDeviceIds(const ProcessOutput& output);

    static constexpr std::chrono::seconds kListLimit{15};
    static constexpr std::chrono::seconds kDebugListLimit{25};
    static constexpr std::chrono::seconds kInfoLimit{30};
    static constexpr std::chrono::seconds kDomainLimit{20};
    static constexpr std::chrono::seconds kValidateLimit{20};
    static constexpr std::chrono::seconds kPairLimit{40};

    ~DeviceService() { *alive_ = false; }
    DeviceService(const DeviceService&) = delete;
    DeviceService& operator=(const DeviceService&) = delete;

private:
    ProcessRunner* runner_;
    // False once this service (and the session's runner with it) is gone:
    // a query chain that resumes later stops instead of using the runner.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    AppleDriverProbe driverProbe_;
};

}  // namespace corvane
