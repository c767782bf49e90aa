/*
 * Talks to the host over a method channel and turns a reply, a timeout or a missing handler into a
 * plain value. The public coroutines go through call(), which suspends on a CallAwaiter until the
 * answer or the timer comes, whichever is first. available() and catalogStatus() share the
 * unsupported_ flag: once the host reports either method as not implemented, both answer without
 * asking again. Deletes queue on the single permit of chain_ instead, and neither read nor set
 * that flag.
 */
#include "services/ptp_delete_service.h"

#include "core/async/async_semaphore.h"
#include "core/async/clock.h"

#include "channel/method_channel.h"

#include <QMetaType>
#include <QPointer>
#include <QSet>

#include <cmath>
#include <coroutine>
#include <memory>

namespace corvane {

using channel::MethodResponse;
using namespace std::chrono_literals;

namespace {

constexpr auto kAvailableTimeout = 20s;
constexpr auto kStatusTimeout = 5s;
// runDelete() repeats this number as plain text in its timeout message, so the two have to change
// together.
constexpr auto kDeleteTimeout = 960s;

// Resumes the awaiting coroutine with the channel's answer or, when the
// timeout passes first, with nothing.
struct CallAwaiter {
    // Held jointly by the awaiter, the timer and the channel callback. The awaiter lives in the
    // coroutine's frame and may be gone when the slower callback runs, so that callback must find
    // the done flag here.
    struct State {
        bool done = false;
        std::optional<MethodResponse> response;
        std::coroutine_handle<> handle;
        TimerHandle timer;
    };

    QPointer<channel::MethodChannel> channel;
    QString method;
    QVariant arguments;
    std::chrono::milliseconds timeout;
    std::shared_ptr<State> state = std::make_shared<State>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        state->handle = handle;
        auto st = state;
        // Armed before the call goes out, so that even a reply delivered inside invokeMethod finds
        // a timer to cancel. On expiry the response stays empty, which await_resume() hands on as
        // nullopt.
        st->timer = Clock::current().callAfter(timeout, nullptr, [st]() {
            if (st->done)
                return;
            st->done = true;
            st->handle.resume();
        });
        // With the channel gone, the answer is made up as "not implemented". It comes through a 0
        // ms timer, so the coroutine is not resumed from within its own suspension.
        if (!channel) {
            st->timer.cancel();
            st->timer = Clock::current().callAfter(0ms, nullptr, [st]() {
                if (st->done)
                    return;
                st->done = true;
                st->response = MethodResponse::notImplemented();
                st->handle.resume();
            });
            return;
        }
        channel->invokeMethod(method, arguments, [st](const MethodResponse& response) {
            if (st->done)
                return;
            st->done = true;
            st->timer.cancel();
            st->response = response;
            st->handle.resume();
        });
    }
    std::optional<MethodResponse> await_resume() { return state->response; }
};

// Only a real bool counts: a missing key, the number 1 or the text "true" gives false.
bool isTrue(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QString::fromLatin1(key));
    return v.metaType().id() == QMetaType::Bool && v.toBool();
}

// A missing key or another type gives 0. Fractions are cut towards zero, so 42.9 becomes 42 and
// -3.7 becomes -3; NaN and infinity become 0.
int toInt(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QString::fromLatin1(key));
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return static_cast<int>(v.toLongLong());
    case QMetaType::Double: {
        const double d = v.toDouble();
        return std::isfinite(d) ? static_cast<int>(std::trunc(d)) : 0;
    }
    default:
        return 0;
    }
}

// The "notDeleted" entries of a reply: upper-cased name → reason code.
QHash<QString, QString> notDeletedOf(const QVariantMap& map) {
    QHash<QString, QString> out;
    const QVariant list = map.value(QStringLiteral("notDeleted"));
    if (list.metaType().id() != QMetaType::QVariantList)
        return out;
    for (const QVariant& entry : list.toList()) {
        if (entry.metaType().id() != QMetaType::QVariantMap)
            continue;
        const QVariant name = entry.toMap().value(QStringLiteral("name"));
        const QVariant reason = entry.toMap().value(QStringLiteral("reason"));
        // Both must be strings, or the entry is dropped. Upper-casing matches the form of the
        // deleted names, so "img_0001.heic" is stored as "IMG_0001.HEIC"; a repeated name keeps
        // its last reason.
        if (name.metaType().id() == QMetaType::QString && reason.metaType().id() == QMetaType::QString)
            out.insert(name.toString().toUpper(), reason.toString());
    }
    return out;
}

}  // namespace

PtpDeleteService::PtpDeleteService(channel::BinaryMessenger& messenger, QObject* parent)
    : QObject(parent), channel_(new channel::MethodChannel(messenger, QStringLiteral("corvane/ptp"), this)),
      chain_(std::make_unique<AsyncSemaphore>(1)) {}

// Defined here because the header only declares AsyncSemaphore, and unique_ptr needs the full type
// to delete it.
PtpDeleteService::~PtpDeleteService() = default;

QCoro::Task<std::optional<MethodResponse>> PtpDeleteService::call(QString method, QVariant arguments,
                                                                    std::chrono::milliseconds timeout) {
    CallAwaiter awaiter{channel_, method, arguments, timeout};
    co_return co_await awaiter;
}

// Only a yes is remembered, and only for one phone. A no, an error or a timeout is asked again
// next time, while "not implemented" holds for the life of this object; invalidate() does not
// reset it.
QCoro::Task<bool> PtpDeleteService::available(QString udid) {
    if (unsupported_)
        co_return false;
    if (knownAvailable(udid))
        co_return true;
    QPointer<PtpDeleteService> self(this);
    const QVariantMap arguments{{QStringLiteral("udid"), udid}};
    const auto response = co_await call(QStringLiteral("available"), arguments, kAvailableTimeout);
    if (!self || !response)
        co_return false;
    if (response->kind == MethodResponse::Kind::NotImplemented) {
        self->unsupported_ = true;
        co_return false;
    }
    if (response->kind != MethodResponse::Kind::Success)
        co_return false;
    const bool yes = response->value.metaType().id() == QMetaType::Bool && response->value.toBool();
    if (yes && !udid.isEmpty())
        self->knownAvailable_ = udid;
    co_return yes;
}

// A timeout, an error or a reply that is not a map gives a default status. Setting answered at the
// end is what tells a real reply with zeros from no reply.
QCoro::Task<PtpCatalogStatus> PtpDeleteService::catalogStatus(QString udid) {
    if (unsupported_)
        co_return PtpCatalogStatus{};
    QPointer<PtpDeleteService> self(this);
    const QVariantMap arguments{{QStringLiteral("udid"), udid}};
    const auto response = co_await call(QStringLiteral("catalogStatus"), arguments, kStatusTimeout);
    if (!self || !response)
        co_return PtpCatalogStatus{};
    if (response->kind == MethodResponse::Kind::NotImplemented) {
        self->unsupported_ = true;
        co_return PtpCatalogStatus{};
    }
    if (response->kind != MethodResponse::Kind::Success ||
        response->value.metaType().id() != QMetaType::QVariantMap)
        co_return PtpCatalogStatus{};
    const QVariantMap map = response->value.toMap();
    PtpCatalogStatus status;
    status.hasCamera = isTrue(map, "hasCamera");
    status.sessionOpen = isTrue(map, "sessionOpen");
    status.ready = isTrue(map, "ready");
    status.percent = toInt(map, "percent");
    status.files = toInt(map, "files");
    status.answered = true;
    co_return status;
}

QCoro::Task<PtpDeleteResult> PtpDeleteService::deleteFiles(QString udid, QList<PtpTarget> targets) {
    QPointer<PtpDeleteService> self(this);
    co_await chain_->acquire();
    // The service can be destroyed while this call waits for its turn, so members may be touched
    // only after this check.
    if (!self)
        co_return PtpDeleteResult{{}, QStringLiteral("cancelled"), {}};
    PtpDeleteResult result = co_await runDelete(std::move(udid), std::move(targets));
    // The permit belongs to the service, so it is given back only while the service still exists.
    if (self)
        self->chain_->release();
    co_return result;
}

// After its await this reads only the response and locals, not members, because the service may be
// gone by then.
QCoro::Task<PtpDeleteResult> PtpDeleteService::runDelete(QString udid, QList<PtpTarget> targets) {
    QVariantList payload;
    QSet<QString> seen;
    for (const PtpTarget& target : targets) {
        if (target.name.isEmpty())
            continue;
        // Names are compared without regard to case and the first one wins: of "IMG_0001.JPG" and
        // "img_0001.jpg" only the first is sent, with its own month and size.
        const QString upper = target.name.toUpper();
        if (seen.contains(upper))
            continue;
        seen.insert(upper);
        QVariantMap entry{{QStringLiteral("name"), target.name}, {QStringLiteral("month"), target.month}};
        // A negative size is left out of the request; 0 is sent.
        if (target.size >= 0)
            entry.insert(QStringLiteral("size"), target.size);
        payload.append(entry);
    }
    if (payload.isEmpty())
        co_return PtpDeleteResult{};
    const QVariantMap arguments{{QStringLiteral("udid"), udid}, {QStringLiteral("files"), payload}};
    const auto response = co_await call(QStringLiteral("deleteFiles"), arguments, kDeleteTimeout);
    if (!response)
        co_return PtpDeleteResult{{}, QStringLiteral("the host did not answer within 960 seconds"), {}};
    switch (response->kind) {
    case MethodResponse::Kind::Success: {
        // A map with "deleted" and "notDeleted"; a plain list of deleted
        // names from a host that reports no reasons.
        const bool isMap = response->value.metaType().id() == QMetaType::QVariantMap;
        const QVariantMap map = isMap ? response->value.toMap() : QVariantMap();
        PtpDeleteResult result;
        // For a plain list the map stays empty, so notDeleted comes out empty too.
        const QVariantList deleted = isMap ? map.value(QStringLiteral("deleted")).toList() : response->value.toList();
        for (const QVariant& entry : deleted)
            if (entry.metaType().id() == QMetaType::QString)
                result.deleted.insert(entry.toString().toUpper());
        result.notDeleted = notDeletedOf(map);
        co_return result;
    }
    case MethodResponse::Kind::Error: {
        // The code stands in when the message is empty. An error can still carry reasons for
        // single files in its details.
        PtpDeleteResult result{{}, response->message.isEmpty() ? response->code : response->message, {}};
        if (response->details.metaType().id() == QMetaType::QVariantMap)
            result.notDeleted = notDeletedOf(response->details.toMap());
        co_return result;
    }
    case MethodResponse::Kind::NotImplemented:
        co_return PtpDeleteResult{{}, QStringLiteral("unsupported"), {}};
    case MethodResponse::Kind::Malformed:
        break;
    }
    co_return PtpDeleteResult{{}, QStringLiteral("the host's reply could not be read"), {}};
}

}  // namespace corvane
