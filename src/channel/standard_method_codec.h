#pragma once

#include "channel/method_call.h"
#include "channel/method_response.h"

#include <QByteArray>

#include <optional>

namespace channel {

// The standard method codec over the standard message codec.
//   method call:  the name (string value) followed by the arguments value
//   success:      byte 0, then the result value
//   error:        byte 1, then code (string), message (string or null),
//                 details (any value)
//   not implemented: the empty message
class StandardMethodCodec {
public:
    static std::optional<QByteArray> encodeMethodCall(const MethodCall& call);
    static std::optional<MethodCall> decodeMethodCall(const QByteArray& message);

    static std::optional<QByteArray> encodeSuccessEnvelope(const QVariant& result);
    static std::optional<QByteArray> encodeErrorEnvelope(const QString& code, const QString& message,
                                                         const QVariant& details);
    static QByteArray encodeNotImplemented() { return QByteArray(); }

    // Decodes a reply: success, error, not implemented (empty) or malformed.
    static MethodResponse decodeEnvelope(const QByteArray& envelope);
};

}  // namespace channel
