#include "services/afc_backend.h"

#include "services/afc_client_backend.h"
#include "services/binary_locator.h"
#include "services/ifuse_backend.h"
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

}  // namespace corvane
