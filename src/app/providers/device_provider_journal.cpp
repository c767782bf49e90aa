// The import journal's part of the device session: which items of the open
// library are already imported, and the phone's interrupted jobs.
#include "providers/device_provider.h"

#include "core/async/await_within.h"
#include "services/import_journal.h"

#include <QPointer>

namespace corvane {

namespace {

// The lookup reads the journal and checks each candidate's destination
// file; generous for 100,000 items on a slow disk.
constexpr std::chrono::seconds kLookupLimit{60};

}  // namespace

void DeviceProvider::recheckImported() {
    refreshImported(false);
}

QCoro::Task<> DeviceProvider::refreshImported(bool jobs) {
    if (!journal_ || !selectedUdid_ || !backend_)
        co_return;
    QPointer<DeviceProvider> self(this);
    const QString udid = *selectedUdid_;
    const int generation = dbGeneration_;
    const quint64 lookup = ++importedLookup_;
    // What the library knows now; the items themselves stay on this thread.
    QList<ImportJournal::ItemKey> keys;
    keys.reserve(items_.size());
    for (const MediaItemPtr& item : std::as_const(items_)) {
        keys.append(ImportJournal::keyOf(*item));
    }
    std::shared_ptr<ImportJournal> journal = journal_;
    const std::optional<QSet<QString>> imported =
        co_await awaitWithin(journal->importedPaths(udid, std::move(keys)), kLookupLimit);
    // The same phone's library, and no newer lookup started meanwhile.
    if (!self || self->dbGeneration_ != generation || self->importedLookup_ != lookup || !self->backend_ ||
        self->selectedUdid_ != udid)
        co_return;
    if (imported)
        self->transfers_->setImportedPaths(*imported);
    if (jobs)
        co_await self->transfers_->loadInterrupted(udid);
}

}  // namespace corvane
