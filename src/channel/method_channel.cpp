/*
 * Translates between method calls and the byte messages of the messenger. Outgoing calls are
 * encoded, sent, and their reply envelope decoded for the callback; incoming messages are decoded,
 * passed to the installed handler, and its response encoded as the reply. The messenger is held
 * weakly, so the channel may outlive it.
 */
#include "channel/method_channel.h"

#include "channel/standard_method_codec.h"

#include <memory>

namespace channel {

namespace {

QByteArray encodeResponse(const MethodResponse& response) {
    switch (response.kind) {
    case MethodResponse::Kind::Success:
        if (auto bytes = StandardMethodCodec::encodeSuccessEnvelope(response.value))
            return *bytes;
        break;
    case MethodResponse::Kind::Error:
        if (auto bytes = StandardMethodCodec::encodeErrorEnvelope(response.code, response.message, response.details))
            return *bytes;
        break;
    case MethodResponse::Kind::NotImplemented:
        return StandardMethodCodec::encodeNotImplemented();
    // Malformed describes a reply the caller could not read and has no wire form, so it goes out
    // as the encode_failed error below, like a value that would not encode.
    case MethodResponse::Kind::Malformed:
        break;
    }
    // A value the codec cannot carry must not be passed off as a success.
    return *StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("encode_failed"),
                                                     QStringLiteral("the reply could not be encoded"), QVariant());
}

}  // namespace

MethodChannel::MethodChannel(BinaryMessenger& messenger, QString name, QObject* parent)
    : QObject(parent), messenger_(&messenger), name_(std::move(name)) {}

MethodChannel::~MethodChannel() {
    // A channel that installed no handler must leave alone one registered by another object under
    // the same name.
    if (handlerInstalled_ && messenger_)
        messenger_->setMessageHandler(name_, {});
}

void MethodChannel::setMethodCallHandler(Handler handler) {
    if (!messenger_)
        return;
    if (!handler) {
        messenger_->setMessageHandler(name_, {});
        handlerInstalled_ = false;
        return;
    }
    handlerInstalled_ = true;
    messenger_->setMessageHandler(
        name_, [handler = std::move(handler)](const QByteArray& message, BinaryMessenger::Reply reply) {
            const auto call = StandardMethodCodec::decodeMethodCall(message);
            if (!call) {
                // Dereferenced without a check because two short strings and a null always encode.
                reply(*StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("malformed_call"),
                                                                QStringLiteral("the message is not a method call"),
                                                                QVariant()));
                return;
            }
            auto answered = std::make_shared<bool>(false);
            handler(*call, [reply, answered](const MethodResponse& response) {
                if (*answered)
                    return;
                *answered = true;
                reply(encodeResponse(response));
            });
        });
}

void MethodChannel::invokeMethod(const QString& method, const QVariant& arguments, ResponseCallback onResponse) {
    const auto message = StandardMethodCodec::encodeMethodCall(MethodCall{method, arguments});
    if (!message || !messenger_) {
        // Reported on the event loop like any other answer.
        const MethodResponse failure = MethodResponse::error(
            QStringLiteral("encode_failed"), message ? QStringLiteral("no messenger")
                                                     : QStringLiteral("the arguments could not be encoded"));
        // With this as the context object, a pending failure report is dropped if the channel is
        // destroyed first.
        QMetaObject::invokeMethod(
            this, [onResponse, failure]() { if (onResponse) onResponse(failure); }, Qt::QueuedConnection);
        return;
    }
    // The lambda holds the callback but not the channel, so a reply can still arrive after the
    // channel is destroyed. With no handler on the other side the reply is empty and decodes to
    // NotImplemented.
    messenger_->send(name_, *message, [onResponse](const QByteArray& reply) {
        if (onResponse)
            onResponse(StandardMethodCodec::decodeEnvelope(reply));
    });
}

}  // namespace channel
