#pragma once

#include "channel/binary_messenger.h"
#include "channel/method_call.h"
#include "channel/method_response.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace channel {

// A named channel of method calls over a BinaryMessenger, with the standard
// method codec. The handling side installs a handler; the calling side
// invokes methods and gets a MethodResponse back on the event loop.
class MethodChannel : public QObject {
    Q_OBJECT
public:
    // Answers one call; the first answer counts, later ones are ignored.
    using Result = std::function<void(const MethodResponse&)>;
    using Handler = std::function<void(const MethodCall& call, Result result)>;
    using ResponseCallback = std::function<void(const MethodResponse&)>;

    MethodChannel(BinaryMessenger& messenger, QString name, QObject* parent = nullptr);
    ~MethodChannel() override;

    const QString& name() const { return name_; }

    // Installs the handler for incoming calls (an empty one removes it).
    // A message that is not a valid method call is answered with the error
    // "malformed_call".
    void setMethodCallHandler(Handler handler);

    // Calls a method on the other side. The callback runs once, on the event
    // loop, unless the other side never answers.
    void invokeMethod(const QString& method, const QVariant& arguments, ResponseCallback onResponse);

private:
    QPointer<BinaryMessenger> messenger_;
    QString name_;
    bool handlerInstalled_ = false;
};

}  // namespace channel
