// Fuzzes the "Key: Value" parser of ideviceinfo output and the pairing
// classifier that reads the same kind of free text.
#include "services/device_service.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QMap<QString, QString> values = corvane::DeviceService::_parseKv(text);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key().isEmpty() || it.key().contains(QLatin1Char(' ')))
            std::abort();
    }
    corvane::DeviceService::_classify(text, size % 3 == 0 ? 0 : 1);
    corvane::DeviceService::_parseDeviceIds({0, text, {}});
    return 0;
}
