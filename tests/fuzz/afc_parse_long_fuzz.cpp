// Fuzzes the parser of afcclient's detailed listing ("ls -l" output) with
// arbitrary tool output: it must never crash, and every entry it yields must
// be a single path component inside the listed folder.
#include "services/afc_client_backend.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString output = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString folder = QStringLiteral("/DCIM/100APPLE");
    const auto entries = corvane::AfcClientBackend::_parseLong(output, folder);
    if (!entries)
        return 0;
    for (const corvane::AfcEntry& entry : *entries) {
        if (!corvane::AfcClientBackend::_safeName(entry.name) || entry.path != folder + QLatin1Char('/') + entry.name ||
            entry.size < 0)
            std::abort();
    }
    return 0;
}
