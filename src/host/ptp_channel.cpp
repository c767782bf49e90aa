/*
 * Turns the client's method calls into calls on the camera session and its answers back into
 * channel replies. Arguments arrive as loosely typed variants, so the helpers check each type
 * first and reduce what does not fit to an empty value. The handler replies at once to a status
 * query or a delete request without usable files; for the rest it hands the reply function to the
 * session, which calls it once the outcome is known. It holds the session weakly, so a call that
 * comes after the session is gone still gets a reply.
 */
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

// The longest an "available" call waits for its phone; after that it is answered with whatever is
// bound by then.
constexpr auto kAvailableWait = 8s;

// These compare the stored type itself and do not ask whether a conversion would work, so a number
// does not pass as a name nor the text "12" as a size.
bool isMap(const QVariant& v) { return v.metaType().id() == QMetaType::QVariantMap; }
bool isList(const QVariant& v) { return v.metaType().id() == QMetaType::QVariantList; }
bool isString(const QVariant& v) { return v.metaType().id() == QMetaType::QString; }
bool isInteger(const QVariant& v) {
    return v.metaType().id() == QMetaType::Int || v.metaType().id() == QMetaType::LongLong;
}

// The phone a call names ("udid"); empty when it names none.
QString requestedUdid(const QVariant& arguments) {
    if (!isMap(arguments))
        return QString();
    // A missing key gives an invalid variant, which fails the string test and so ends as an empty
    // udid.
    const QVariant udid = arguments.toMap().value(QStringLiteral("udid"));
    return isString(udid) ? udid.toString() : QString();
}

// A month as the client sends it: six digits, else none.
QString monthOf(const QVariant& v) {
    if (!isString(v))
        return QString();
    const QString month = v.toString();
    // Just the shape is checked, not the calendar: "202403" and "202413" both pass, while
    // "2024-03" has seven characters and gives none.
    if (month.size() != 6)
        return QString();
    for (const QChar c : month)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QString();
    return month;
}

// The files of a "deleteFiles" call, in order; empty for any other shape.
QList<PtpRequest> requestedFiles(const QVariant& arguments) {
    QList<PtpRequest> files;
    if (!isMap(arguments))
        return files;
    const QVariant list = arguments.toMap().value(QStringLiteral("files"));
    if (!isList(list))
        return files;
    const QVariantList entries = list.toList();
    // Every entry must be a map; a list holding anything else is malformed.
    for (const QVariant& entry : entries)
        if (!isMap(entry))
            return {};
    for (const QVariant& entry : entries) {
        const QVariantMap map = entry.toMap();
        const QVariant name = map.value(QStringLiteral("name"));
        // An entry without a usable name is skipped and the others still count, unlike an entry
        // that is no map, which voids the whole request.
        if (!isString(name) || name.toString().isEmpty())
            continue;
        const QVariant size = map.value(QStringLiteral("size"));
        // A size that is missing, not an integer or negative ends as -1, which the matcher takes
        // as unknown; 0 stays a real size.
        const qint64 bytes = isInteger(size) ? size.toLongLong() : -1;
        files.append(PtpRequest{name.toString(), monthOf(map.value(QStringLiteral("month"))), bytes < 0 ? -1 : bytes});
    }
    return files;
}

QVariantList notDeletedList(const QList<PtpNotDeleted>& notDeleted) {
    QVariantList out;
    for (const auto& [name, reason] : notDeleted)
        out.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("reason"), reason}});
    return out;
}

}  // namespace

channel::MethodChannel* registerPtpChannel(channel::BinaryMessenger& messenger, PtpSession& session, QObject* owner,
                                           SessionStart start) {
    auto* ptp = new channel::MethodChannel(messenger, QString::fromLatin1(kPtpChannelName), owner);
    QPointer<PtpSession> weak(&session);
    // The reply function is copied into the session's callbacks because they can run long after
    // this handler has returned.
    ptp->setMethodCallHandler([weak](const channel::MethodCall& call, channel::MethodChannel::Result result) {
        PtpSession* session = weak.data();
        if (!session) {
            result(MethodResponse::notImplemented());
            return;
        }
        if (call.method == QStringLiteral("available")) {
            // Starting comes before waiting, since nothing would be found while no browser runs;
            // on a started session the call has no effect.
            session->start();
            session->whenCameraKnown(requestedUdid(call.arguments), kAvailableWait,
                                     [result](bool found) { result(MethodResponse::success(found)); });
        } else if (call.method == QStringLiteral("catalogStatus")) {
            result(MethodResponse::success(session->catalogStatus(requestedUdid(call.arguments))));
        } else if (call.method == QStringLiteral("deleteFiles")) {
            const QList<PtpRequest> files = requestedFiles(call.arguments);
            // With no usable file the session is not asked, and the reply is a plain empty list,
            // not the map with "deleted" and "notDeleted".
            if (files.isEmpty()) {
                result(MethodResponse::success(QVariantList{}));
                return;
            }
            // A request that names no phone deletes nothing (the session
            // answers "no_camera"): it never falls back to some camera.
            session->deleteFiles(requestedUdid(call.arguments), files, [result](const PtpJobResult& outcome) {
                const QVariantList notDeleted = notDeletedList(outcome.notDeleted);
                // An error reply needs both an error code and an empty "deleted" list. When two of
                // three files went, the reply is a success whose "notDeleted" names the third.
                if (outcome.deleted.isEmpty() && outcome.error)
                    result(MethodResponse::error(QStringLiteral("ptp_failed"), *outcome.error,
                                                 QVariantMap{{QStringLiteral("notDeleted"), notDeleted}}));
                else
                    result(MethodResponse::success(QVariantMap{{QStringLiteral("deleted"), QVariantList(outcome.deleted.cbegin(), outcome.deleted.cend())},
                                                               {QStringLiteral("notDeleted"), notDeleted}}));
            });
        } else {
            result(MethodResponse::notImplemented());
        }
    });
    // Comes last, so that the handler is in place before the session begins its work.
    if (start == SessionStart::now)
        session.start();
    return ptp;
}

}  // namespace corvane::host
