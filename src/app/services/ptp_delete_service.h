#pragma once

#include "models/ptp_catalog_status.h"
#include "models/ptp_delete_result.h"
#include "models/ptp_target.h"

#include "channel/method_response.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

#include <qcorotask.h>

namespace channel {
class BinaryMessenger;
class MethodChannel;
}  // namespace channel

namespace corvane {

class AsyncSemaphore;

// The App's side of the host's delete channel "corvane/ptp": availability,
// the camera's catalogue state, and deleting files by name, each for the
// phone with the given UDID (the host acts only on that phone's camera).
// Every operation completes normally; failures come back as values. Delete
// calls run one after another.
class PtpDeleteService : public QObject {
    Q_OBJECT
public:
    explicit PtpDeleteService(channel::BinaryMessenger& messenger, QObject* parent = nullptr);
    ~PtpDeleteService() override;

    QCoro::Task<bool> available(QString udid);
    QCoro::Task<PtpCatalogStatus> catalogStatus(QString udid);
    // Named deleteFiles because delete is a keyword.
    QCoro::Task<PtpDeleteResult> deleteFiles(QString udid, QList<PtpTarget> targets);
    // Forgets a positive "available" answer, so the next call asks again.
    void invalidate() { knownAvailable_.clear(); }

    // Whether the host has answered "available" with true for this phone.
    bool knownAvailable(const QString& udid) const { return !udid.isEmpty() && knownAvailable_ == udid; }
    bool unsupported() const { return unsupported_; }

private:
    // Calls a method; nullopt when no answer came within the timeout.
    QCoro::Task<std::optional<channel::MethodResponse>> call(QString method, QVariant arguments,
                                                             std::chrono::milliseconds timeout);
    QCoro::Task<PtpDeleteResult> runDelete(QString udid, QList<PtpTarget> targets);

    channel::MethodChannel* channel_;
    // The phone the host last answered "available" with true for.
    QString knownAvailable_;
    bool unsupported_ = false;
    // The tail of the queue of delete calls: one permit.
    std::unique_ptr<AsyncSemaphore> chain_;
};

}  // namespace corvane
