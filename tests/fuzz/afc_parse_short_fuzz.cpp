// Fuzzes the parser of afcclient's plain listing ("ls" output).
#include "services/afc_client_backend.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// An entry passes only if _safeName accepts its name, its path is the folder followed by that name
// and its size is 0. With folder "/" the name a.jpg must come back as /a.jpg.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString output = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString folder = QStringLiteral("/");
    for (const corvane::AfcEntry& entry : corvane::AfcClientBackend::_parseShort(output, folder)) {
        if (!corvane::AfcClientBackend::_safeName(entry.name) || entry.path != folder + entry.name || entry.size != 0)
            std::abort();
    }
    return 0;
}
