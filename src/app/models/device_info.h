#pragma once

#include <QString>

#include <optional>

namespace corvane {

// The selected phone's properties, as ideviceinfo reports them.
struct DeviceInfo {
    QString deviceName;
    QString productType;     // e.g. "iPhone14,5"
    QString productVersion;  // the iOS version
    std::optional<qint64> totalDiskCapacity;   // bytes
    std::optional<qint64> totalDataAvailable;  // bytes
    std::optional<int> batteryLevel;           // percent

    // The phone's name, or "iPhone" when it has none.
    QString displayName() const;
    // The marketing name of the product type, the type itself when unknown,
    // "iPhone" when there is no type.
    QString modelName() const;

    friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

}  // namespace corvane
