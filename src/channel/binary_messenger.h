#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace channel {

// Carries opaque byte messages between the host program and the App over
// named channels. A message sent on a channel goes to the handler registered
// for it; the handler answers through the reply callback, at once or later.
// Both the message and the reply are delivered on the event loop, in a later
// step than the call that sent them, so a handler never runs inside send().
class BinaryMessenger : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(const QByteArray&)>;
    using Handler = std::function<void(const QByteArray& message, Reply reply)>;

    explicit BinaryMessenger(QObject* parent = nullptr);

    // Replaces the handler of a channel; an empty handler removes it.
    void setMessageHandler(const QString& channelName, Handler handler);
    bool hasHandler(const QString& channelName) const;

    // Sends a message. With no handler on the channel the reply is an empty
    // byte array (the peer is absent).
    void send(const QString& channelName, const QByteArray& message, Reply onReply);

private:
    QHash<QString, Handler> handlers_;
};

}  // namespace channel
