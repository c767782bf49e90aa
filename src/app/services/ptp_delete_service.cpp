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
constexpr auto kDeleteTimeout = 960s;

// Resumes the awaiting coroutine with the channel's answer or, when the
// timeout passes first, with nothing.
struct CallAwaiter {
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
        st->timer = Clock::current().callAfter(timeout, nullptr, [st]() {
            if (st->done)
                return;
            st->done = true;
            st->handle.resume();
        });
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

bool isTrue(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QString::fromLatin1(key));
    return v.metaType().id() == QMetaType::Bool && v.toBool();
}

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

}  // namespace

PtpDeleteService::PtpDeleteService(channel::BinaryMessenger& messenger, QObject* parent)
    : QObject(parent), channel_(new channel::MethodChannel(messenger, QStringLiteral("corvane/ptp"), this)),
      chain_(std::make_unique<AsyncSemaphore>(1)) {}

PtpDeleteService::~PtpDeleteService() = default;

QCoro::Task<std::optional<MethodResponse>> PtpDeleteService::call(QString method, QVariant arguments,
                                                                    std::chrono::milliseconds timeout) {
    CallAwaiter awaiter{channel_, method, arguments, timeout};
    co_return co_await awaiter;
}

QCoro::Task<bool> PtpDeleteService::available() {
    if (unsupported_)
        co_return false;
    if (knownAvailable_)
        co_return true;
    QPointer<PtpDeleteService> self(this);
    const auto response = co_await call(QStringLiteral("available"), QVariant(), kAvailableTimeout);
    if (!self || !response)
        co_return false;
    if (response->kind == MethodResponse::Kind::NotImplemented) {
        self->unsupported_ = true;
        co_return false;
    }
    if (response->kind != MethodResponse::Kind::Success)
        co_return false;
    const bool yes = response->value.metaType().id() == QMetaType::Bool && response->value.toBool();
    if (yes)
        self->knownAvailable_ = true;
    co_return yes;
}

QCoro::Task<PtpCatalogStatus> PtpDeleteService::catalogStatus() {
    if (unsupported_)
        co_return PtpCatalogStatus{};
    QPointer<PtpDeleteService> self(this);
    const auto response = co_await call(QStringLiteral("catalogStatus"), QVariant(), kStatusTimeout);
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

QCoro::Task<PtpDeleteResult> PtpDeleteService::deleteFiles(QList<PtpTarget> targets) {
    QPointer<PtpDeleteService> self(this);
    co_await chain_->acquire();
    if (!self)
        co_return PtpDeleteResult{{}, QStringLiteral("cancelled")};
    PtpDeleteResult result = co_await runDelete(std::move(targets));
    if (self)
        self->chain_->release();
    co_return result;
}

QCoro::Task<PtpDeleteResult> PtpDeleteService::runDelete(QList<PtpTarget> targets) {
    QVariantList payload;
    QSet<QString> seen;
    for (const PtpTarget& target : targets) {
        if (target.name.isEmpty())
            continue;
        const QString upper = target.name.toUpper();
        if (seen.contains(upper))
            continue;
        seen.insert(upper);
        payload.append(QVariantMap{{QStringLiteral("name"), target.name}, {QStringLiteral("month"), target.month}});
    }
    if (payload.isEmpty())
        co_return PtpDeleteResult{};
    const QVariantMap arguments{{QStringLiteral("files"), payload}};
    const auto response = co_await call(QStringLiteral("deleteFiles"), arguments, kDeleteTimeout);
    if (!response)
        co_return PtpDeleteResult{{}, QStringLiteral("the host did not answer within 960 seconds")};
    switch (response->kind) {
    case MethodResponse::Kind::Success: {
        PtpDeleteResult result;
        for (const QVariant& entry : response->value.toList())
            if (entry.metaType().id() == QMetaType::QString)
                result.deleted.insert(entry.toString().toUpper());
        co_return result;
    }
    case MethodResponse::Kind::Error:
        co_return PtpDeleteResult{{}, response->message.isEmpty() ? response->code : response->message};
    case MethodResponse::Kind::NotImplemented:
        co_return PtpDeleteResult{{}, QStringLiteral("unsupported")};
    case MethodResponse::Kind::Malformed:
        break;
    }
    co_return PtpDeleteResult{{}, QStringLiteral("the host's reply could not be read")};
}

}  // namespace corvane
