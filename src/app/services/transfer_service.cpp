#include "services/transfer_service.h"

#include <QJSEngine>

#include <algorithm>

namespace corvane {

namespace {
QPointer<TransferService> g_instance;
}

TransferService::TransferService(QObject* parent) : QObject(parent) {}

TransferService::~TransferService() = default;

int TransferService::activeCount() const {
    return int(std::count_if(jobs_.begin(), jobs_.end(), [](const TransferJob* job) {
        return job->status() == TransferStatus::running || job->status() == TransferStatus::queued;
    }));
}

void TransferService::setInstance(TransferService* instance) { g_instance = instance; }

TransferService* TransferService::instance() { return g_instance; }

TransferService* TransferService::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

}  // namespace corvane
