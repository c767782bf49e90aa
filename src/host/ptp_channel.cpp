#include "host/ptp_channel.h"

#include "host/ptp_session.h"

#include "channel/method_channel.h"

#include <QMetaType>
#include <QPointer>
#include <QStringList>

#include <chrono>

namespace corvane::host {

using channel::MethodResponse;
using namespace std::chrono_literals;

namespace {

constexpr auto kAvailableWait = 8s;

bool isMap(const QVariant& v) { return v.metaType().id() == QMetaType::QVariantMap; }
bool isList(const QVariant& v) { return v.metaType().id() == QMetaType::QVariantList; }
bool isString(const QVariant& v) { return v.metaType().id() == QMetaType::QString; }

// The names of a "deleteFiles" call, in order; empty for any other shape.
QStringList requestedNames(const QVariant& arguments) {
    QStringList names;
    if (!isMap(arguments))
        return names;
    const QVariant files = arguments.toMap().value(QStringLiteral("files"));
    if (!isList(files))
        return names;
    const QVariantList entries = files.toList();
    // Every entry must be a map; a list holding anything else is malformed.
    for (const QVariant& entry : entries)
        if (!isMap(entry))
            return {};
    for (const QVariant& entry : entries) {
        const QVariant name = entry.toMap().value(QStringLiteral("name"));
        if (isString(name))
            names.append(name.toString());
    }
    return names;
}

}  // namespace

channel::MethodChannel* registerPtpChannel(channel::BinaryMessenger& messenger, PtpSession& session, QObject* owner,
                                           SessionStart start) {
    auto* ptp = new channel::MethodChannel(messenger, QString::fromLatin1(kPtpChannelName), owner);
    QPointer<PtpSession> weak(&session);
    ptp->setMethodCallHandler([weak](const channel::MethodCall& call, channel::MethodChannel::Result result) {
        PtpSession* session = weak.data();
        if (!session) {
            result(MethodResponse::notImplemented());
            return;
        }
        if (call.method == QStringLiteral("available")) {
            session->start();
            session->whenCameraKnown(kAvailableWait, [result](bool found) { result(MethodResponse::success(found)); });
        } else if (call.method == QStringLiteral("catalogStatus")) {
            result(MethodResponse::success(session->catalogStatus()));
        } else if (call.method == QStringLiteral("deleteFiles")) {
            const QStringList names = requestedNames(call.arguments);
            if (names.isEmpty()) {
                result(MethodResponse::success(QVariantList{}));
                return;
            }
            session->deleteNames(names, [result](const QStringList& deleted, const std::optional<QString>& error) {
                if (deleted.isEmpty() && error)
                    result(MethodResponse::error(QStringLiteral("ptp_failed"), *error));
                else
                    result(MethodResponse::success(deleted));
            });
        } else {
            result(MethodResponse::notImplemented());
        }
    });
    if (start == SessionStart::now)
        session.start();
    return ptp;
}

}  // namespace corvane::host
