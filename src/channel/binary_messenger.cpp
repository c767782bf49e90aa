/*
 * Delivers in two queued steps on the messenger's event loop: send() posts the lookup and the
 * handler call, and the answer is posted again before the sender's callback sees it. The handler
 * table is read at delivery, so a handler set or removed after send() but before that step counts.
 */
#include "channel/binary_messenger.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>

namespace channel {

BinaryMessenger::BinaryMessenger(QObject* parent) : QObject(parent) {}

void BinaryMessenger::setMessageHandler(const QString& channelName, Handler handler) {
    if (handler)
        handlers_.insert(channelName, std::move(handler));
    else
        handlers_.remove(channelName);
}

bool BinaryMessenger::hasHandler(const QString& channelName) const {
    return handlers_.contains(channelName);
}

void BinaryMessenger::send(const QString& channelName, const QByteArray& message, Reply onReply) {
    QPointer<BinaryMessenger> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, channelName, message, onReply = std::move(onReply)]() {
            if (!self)
                return;
            // The reply is posted too, and delivered at most once.
            auto replied = std::make_shared<bool>(false);
            // Copies of this callback share one flag, so a second answer through another copy is
            // dropped too. If the messenger is gone by then, the answer is discarded and onReply
            // does not run.
            Reply deliver = [self, onReply, replied](const QByteArray& answer) {
                if (*replied || !self)
                    return;
                *replied = true;
                QMetaObject::invokeMethod(
                    self.data(),
                    [onReply, answer]() {
                        if (onReply)
                            onReply(answer);
                    },
                    Qt::QueuedConnection);
            };
            const auto it = self->handlers_.constFind(channelName);
            if (it == self->handlers_.constEnd()) {
                deliver(QByteArray());
                return;
            }
            // The copy keeps the running function alive if the handler replaces or removes itself.
            const Handler handler = it.value();
            handler(message, deliver);
        },
        Qt::QueuedConnection);
}

}  // namespace channel
