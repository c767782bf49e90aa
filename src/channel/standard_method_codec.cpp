/*
 * Builds and parses method calls and reply envelopes by chaining message codec values in one
 * buffer. Decoders pass a single position from value to value and require it to end exactly at the
 * message's size, so truncated or trailing bytes are refused.
 */
#include "channel/standard_method_codec.h"

#include "channel/standard_codec.h"

#include <QMetaType>

namespace channel {

namespace {

constexpr char kSuccess = 0;
constexpr char kError = 1;

}  // namespace

std::optional<QByteArray> StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
    QByteArray out;
    // The call "ping" with null arguments becomes 07 04 70 69 6E 67 00.
    if (!StandardMessageCodec::writeValue(out, call.method) ||
        !StandardMessageCodec::writeValue(out, call.arguments))
        return std::nullopt;
    return out;
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(const QByteArray& message) {
    qsizetype pos = 0;
    QVariant method;
    QVariant arguments;
    if (!StandardMessageCodec::readValue(message, pos, method) ||
        method.metaType().id() != QMetaType::QString)
        return std::nullopt;
    if (!StandardMessageCodec::readValue(message, pos, arguments) || pos != message.size())
        return std::nullopt;
    return MethodCall{method.toString(), arguments};
}

std::optional<QByteArray> StandardMethodCodec::encodeSuccessEnvelope(const QVariant& result) {
    // The status byte counts towards alignment: a double result has its tag at offset 1, six
    // zeros, and its payload at offset 8. A null result is 00 00, distinct from the empty
    // not-implemented reply.
    QByteArray out(1, kSuccess);
    if (!StandardMessageCodec::writeValue(out, result))
        return std::nullopt;
    return out;
}

std::optional<QByteArray> StandardMethodCodec::encodeErrorEnvelope(const QString& code, const QString& message,
                                                                   const QVariant& details) {
    QByteArray out(1, kError);
    // A null QString would otherwise be encoded as an empty string, and the caller could not tell
    // a missing message from an empty one.
    const QVariant messageValue = message.isNull() ? QVariant() : QVariant(message);
    if (!StandardMessageCodec::writeValue(out, code) || !StandardMessageCodec::writeValue(out, messageValue) ||
        !StandardMessageCodec::writeValue(out, details))
        return std::nullopt;
    return out;
}

MethodResponse StandardMethodCodec::decodeEnvelope(const QByteArray& envelope) {
    // Tested first because at(0) below needs at least one byte.
    if (envelope.isEmpty())
        return MethodResponse::notImplemented();
    // Starts past the status byte but reads from the full envelope, so float padding is measured
    // as it was when written.
    qsizetype pos = 1;
    if (envelope.at(0) == kSuccess) {
        QVariant value;
        if (!StandardMessageCodec::readValue(envelope, pos, value) || pos != envelope.size())
            return MethodResponse::malformed();
        return MethodResponse::success(value);
    }
    if (envelope.at(0) == kError) {
        QVariant code;
        QVariant message;
        QVariant details;
        if (!StandardMessageCodec::readValue(envelope, pos, code) || code.metaType().id() != QMetaType::QString)
            return MethodResponse::malformed();
        // A null message reads as an invalid QVariant and is accepted; any other type than string
        // makes the envelope malformed.
        if (!StandardMessageCodec::readValue(envelope, pos, message) ||
            (message.isValid() && message.metaType().id() != QMetaType::QString))
            return MethodResponse::malformed();
        if (!StandardMessageCodec::readValue(envelope, pos, details) || pos != envelope.size())
            return MethodResponse::malformed();
        return MethodResponse::error(code.toString(), message.isValid() ? message.toString() : QString(), details);
    }
    // The first byte is neither status value.
    return MethodResponse::malformed();
}

}  // namespace channel
