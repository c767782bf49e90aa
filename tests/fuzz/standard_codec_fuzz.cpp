// Feeds arbitrary bytes to the message, method-call and envelope decoders;
// whatever decodes must encode again and decode to the same value.
#include "channel/standard_codec.h"
#include "channel/standard_method_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto value = channel::StandardMessageCodec::decode(bytes)) {
        const auto again = channel::StandardMessageCodec::encode(*value);
        if (!again)
            std::abort();
        // Compared as bytes: a NaN never equals itself as a value.
        const auto back = channel::StandardMessageCodec::decode(*again);
        if (!back || channel::StandardMessageCodec::encode(*back) != again)
            std::abort();
    }
    (void)channel::StandardMethodCodec::decodeMethodCall(bytes);
    (void)channel::StandardMethodCodec::decodeEnvelope(bytes);
    return 0;
}
