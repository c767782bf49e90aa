/*
 * Chooses the tool-specific backend for one phone and supplies the answers of a backend that
 * overrides neither size() nor reachable(). _listed() is the shared check an override of
 * reachable() can use, as AfcClientBackend does.
 */
#include "services/afc_backend.h"

#include "services/afc_client_backend.h"
#include "services/binary_locator.h"
#include "services/ifuse_backend.h"
#include "services/device_service.h"
#include "services/process_runner.h"

namespace corvane {

std::unique_ptr<AfcBackend> AfcBackend::create(ProcessRunner* runner, const QString& udid) {
    BinaryLocator* locator = runner->locator();
    if (locator->find(QStringLiteral("afcclient")).found())
        return std::make_unique<AfcClientBackend>(runner, udid);
    if (locator->find(QStringLiteral("ifuse")).found())
        return std::make_unique<IfuseBackend>(runner, udid);
    return nullptr;
}

QCoro::Task<std::optional<qint64>> AfcBackend::size(QString) { co_return std::nullopt; }

QCoro::Task<bool> AfcBackend::reachable() { co_return true; }

// The coroutine keeps its own copy of udid, so the backend that asked may be destroyed during the
// wait.
QCoro::Task<bool> AfcBackend::_listed(ProcessRunner* runner, QString udid) {
    const QStringList arguments = {QStringLiteral("-l")};
    ProcessOutput output;
    try {
        output = co_await runner->run(QStringLiteral("idevice_id"), arguments, std::chrono::seconds(10));
    } catch (...) {
        co_return true;
    }
    if (output.exitCode == -9)
        co_return true;  // the listing hung: no verdict
    // Exit codes other than -9, failing ones too, are judged by the parsed output alone.
    co_return DeviceService::_parseDeviceIds(output).contains(udid);
}

}  // namespace corvane
