/*
 * Runs the session with one phone as a chain of coroutines: find the tools, list the phones, check
 * the pairing, read the properties, then open and scan the library. setStage publishes each step,
 * and a timer poll notices phones that come, go or become paired. busy_ keeps listing, pairing,
 * opening and refreshing apart, polling_ keeps polls from overlapping, and dbGeneration_, raised
 * by resetDevice, tells a suspended load that its phone was dropped. After an await, a QPointer to
 * the provider is tested before members are used, since the object may be gone. init comes first:
 * it fills the tool list and starts the poll.
 */
#include "providers/device_provider.h"

#include "core/async/await_within.h"
#include "core/async/clock.h"
#include "providers/settings_provider.h"
#include "services/afc_backend.h"
#include "services/backup_exception.h"
#include "services/backup_service.h"
#include "services/device_service.h"
#include "services/ifuse_backend.h"
#include "services/media_scanner.h"
#include "services/photos_db_exception.h"
#include "services/process_runner.h"
#include "services/ptp_delete_service.h"
#include "services/thumbnail_service.h"
#include "services/tool_exceptions.h"
#include "services/import_journal.h"
#include "services/transfer_service.h"

#include "channel/binary_messenger.h"

#include <QJSEngine>
#include <QLoggingCategory>
#include <QThreadPool>
#include <QtConcurrent>
#include <QPointer>
#include <QSysInfo>

#include <utility>

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcSession, "corvane.session")

QPointer<DeviceProvider> g_instance;

// The tool folders are searched here: one thread, so a stalled folder pins
// only this search, never the shared pool the database parse needs.
QThreadPool* toolSearchPool() {
    // The pool is never deleted: QThreadPool's destructor waits for its threads, so a search stuck
    // in a stalled folder would hold up the program's end.
    static QThreadPool* const threads = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        return pool;
    }();
    return threads;
}

constexpr std::chrono::milliseconds kToolSearchLimit{10000};

// Without these three no phone can be listed, read or paired. The tools for file access are not
// among them; hasFileBackend looks for those.
const QStringList& requiredTools() {
    static const QStringList names = {QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"),
                                      QStringLiteral("idevicepair")};
    return names;
}

// The text an error box shows for a failure: the tool exceptions' own text,
// the message of the reader and backup errors, else the exception's message.
QString errorTextOf(std::exception_ptr failure) {
    // The first matching handler wins, so the general std::exception handler has to stay below the
    // specific types, whose own text it would otherwise hide.
    try {
        std::rethrow_exception(failure);
    } catch (const ToolFailedException& e) {
        return e.text();
    } catch (const ToolNotFoundException& e) {
        return e.text();
    } catch (const PhotosDbException& e) {
        return e.message();
    } catch (const BackupException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace

DeviceProvider::DeviceProvider(SettingsProvider* settings, QObject* parent)
    : DeviceProvider(settings, BinaryLocator::Layout::system(), AppleDriverProbe::system(), nullptr, parent) {}

DeviceProvider::DeviceProvider(SettingsProvider* settings, channel::BinaryMessenger* messenger, QObject* parent)
    : DeviceProvider(settings, BinaryLocator::Layout::system(), AppleDriverProbe::system(), messenger, parent) {}

// The other constructors end here. Members are initialised in the order the class declares them,
// so locator_ has to be declared before runner_, and runner_ before devices_ and backups_, which
// take its pointer. A null settings is accepted and means no custom tool folder.
DeviceProvider::DeviceProvider(SettingsProvider* settings, BinaryLocator::Layout layout,
                               AppleDriverProbe driverProbe, channel::BinaryMessenger* messenger, QObject* parent)
    : QObject(parent),
      settings_(settings),
      locator_(std::make_unique<BinaryLocator>(settings ? settings->customBinDirPath() : QString(),
                                               std::move(layout))),
      runner_(std::make_unique<ProcessRunner>(locator_.get())),
      devices_(std::make_unique<DeviceService>(runner_.get(), std::move(driverProbe))),
      backups_(new BackupService(runner_.get(), this)),
      transfers_(new TransferService(this)),
      dbAbortTag_(new QObject(this)) {
    // A messenger passed in stays the caller's and has to outlive this object; without one, the
    // provider makes and owns its own. deleteService_ is built from a reference, so this choice
    // comes first.
    if (!messenger) {
        ownMessenger_ = std::make_unique<channel::BinaryMessenger>();
        messenger = ownMessenger_.get();
    }
    deleteService_ = std::make_unique<PtpDeleteService>(*messenger);
    installDeleteAfterHook();
    journal_ = std::make_shared<ImportJournal>(ImportJournal::defaultPath());
    journal_->open();
    transfers_->setJournal(journal_);
    // The screens name the items to copy by phone path.
    transfers_->setItemSource([this] { return items_; });
    if (settings_)
        connect(settings_, &SettingsProvider::changed, this, &DeviceProvider::onSettingsChanged);
}

// The services hold pointers to the runner and the locator: the QObject
// children (backups, transfers) go first, then the members in reverse order.
DeviceProvider::~DeviceProvider() {
    // The timer goes first, so no further tick can start a poll while the services are being taken
    // down.
    delete pollTimer_;
    pollTimer_ = nullptr;
    // Left to the QObject base, this child would be deleted only after the members, when the
    // runner it points to is already gone.
    delete backups_;
    backups_ = nullptr;
}

// ---- derived fields ----

bool DeviceProvider::toolsReady() const {
    // A tool can be listed with an empty path, which means it was not found. With idevice_id and
    // ideviceinfo located but idevicepair's path empty, the answer is false.
    for (const QString& name : requiredTools()) {
        const auto it = std::find_if(tools_.cbegin(), tools_.cend(), [&](const auto& t) { return t.first == name; });
        if (it == tools_.cend() || it->second.path.isEmpty())
            return false;
    }
    return true;
}

bool DeviceProvider::hasFileBackend() const {
    // One of the two is enough; neither counts towards toolsReady, so a phone can be listed and
    // paired without them.
    return std::any_of(tools_.cbegin(), tools_.cend(), [](const auto& t) {
        return (t.first == QLatin1String("afcclient") || t.first == QLatin1String("ifuse")) && !t.second.path.isEmpty();
    });
}

QVariantList DeviceProvider::toolList() const {
    QVariantList list;
    for (const auto& [name, tool] : tools_)
        list << QVariantMap{{QStringLiteral("name"), name},
                            {QStringLiteral("path"), tool.path},
                            {QStringLiteral("source"), tool.path.isEmpty() ? QStringLiteral("missing")
                                                                           : binarySourceName(tool.source)}};
    return list;
}

double DeviceProvider::totalDiskCapacity() const {
    // -1 means not known, either because no phone has been read or because the phone did not
    // report the value.
    return info_ && info_->totalDiskCapacity ? double(*info_->totalDiskCapacity) : -1.0;
}

double DeviceProvider::totalDataAvailable() const {
    return info_ && info_->totalDataAvailable ? double(*info_->totalDataAvailable) : -1.0;
}

// ---- start-up, settings and tools ----

QCoro::Task<> DeviceProvider::init() {
    QPointer<DeviceProvider> self(this);
    // Recorded before the first wait, so a settings signal that arrives during start-up is
    // compared with the folder already in use.
    appliedBinDir_ = settings_ ? settings_->customBinDir() : std::nullopt;
    // Mounts a crashed or killed run left behind go first (on a worker).
    co_await IfuseBackend::sweepStaleMounts();
    if (!self)
        co_return;
    co_await refreshTools();
    if (!self)
        co_return;
    // Polling starts only once the first tool search has ended. The delete lets init run again
    // without leaving two timers ticking.
    delete pollTimer_;
    pollTimer_ = new PeriodicTimer(kPollInterval, this);
    connect(pollTimer_, &PeriodicTimer::timeout, this, &DeviceProvider::onPollTick);
    pollTimer_->start();
}

void DeviceProvider::onSettingsChanged() {
    const std::optional<QString> dir = settings_->customBinDir();
    // The signal covers all settings; a new tool search is worth its cost only when the tool
    // folder itself changed.
    if (dir == appliedBinDir_)
        return;
    appliedBinDir_ = dir;
    // The new folder has to be in the locator before refreshTools starts, because the search works
    // on a copy taken there.
    locator_->setCustomDir(dir.value_or(QString()));
    locator_->invalidate();
    refreshTools();
}

QCoro::Task<> DeviceProvider::refreshTools() {
    QPointer<DeviceProvider> self(this);
    // Numbers this search so that an overtaken one can be told apart. If search 6 is still waiting
    // when search 7 starts, 6 finds toolsRefresh_ at 7 on its return and drops its result.
    const quint64 refresh = ++toolsRefresh_;
    // The tool folders (a custom one may sit on a slow or stalled disk) are
    // searched on a thread of their own, on a copy of the locator; the copy,
    // its answers cached, then replaces the session's.
    auto search = std::make_shared<BinaryLocator>(*locator_);
    search->invalidate();
    // The lambda holds its own reference to the copy, so a search that outlasts the time limit
    // still works on live data after this coroutine has ended.
    QFuture<bool> searched = QtConcurrent::run(toolSearchPool(), [search] {
        search->findAll();
        return true;
    });
    ++toolSearches_;
    const std::optional<bool> found = co_await awaitWithin(searched, kToolSearchLimit);
    if (!self)
        co_return;
    // Lowered before the overtaken check, because an overtaken search was counted too and would
    // otherwise leave the counter above zero for good.
    --toolSearches_;
    if (refresh != toolsRefresh_)
        co_return;  // a newer search has started
    if (!found) {
        // The limit of 10000 ms is logged as 10 s. tools_ and the stage keep their values, and the
        // signal is still sent because toolSearches_ has changed.
        qCWarning(lcSession, "The tool folders did not answer within %lld s; the tools stay as they were",
                  qlonglong(std::chrono::duration_cast<std::chrono::seconds>(kToolSearchLimit).count()));
        Q_EMIT changed();
        co_return;
    }
    *locator_ = *search;
    tools_ = locator_->findAll();  // from its cache
    missingLibs_ = locator_->missingRuntimeLibs();
    appleDriver_ = devices_->appleDriverState();
    if (!toolsReady()) {
        setStage(ConnectionStage::toolsMissing);
        co_return;
    }
    // Only a session that was waiting for the tools goes on to list phones. In any other stage a
    // new search must not throw away the phone in use, so just the tool fields are announced.
    if (stage_ == ConnectionStage::toolsMissing || stage_ == ConnectionStage::checkingTools) {
        setStage(ConnectionStage::searching);
        co_await refreshDevices();
    } else {
        Q_EMIT changed();
    }
}

// ---- listing, pairing and properties ----

QCoro::Task<> DeviceProvider::refreshDevices() {
    if (busy_)
        co_return;
    // Held until the pairing check has ended as well. A second call returns at once instead of
    // queueing, so callers must clear their own busy_ before they call this.
    busy_ = true;
    QPointer<DeviceProvider> self(this);
    std::exception_ptr failure;
    try {
        if (!toolsReady()) {
            setStage(ConnectionStage::toolsMissing);
            busy_ = false;
            co_return;
        }
        setStage(ConnectionStage::searching);
        QStringList list = co_await devices_->listDevices();
        if (!self)
            co_return;
        udids_ = list;
        if (udids_.isEmpty()) {
            setStage(ConnectionStage::noDevice);
        } else {
            // The selected phone is kept while it is still listed. With A and B listed, a selected
            // B stays, while a selected C, or none, becomes A.
            if (!selectedUdid_ || !udids_.contains(*selectedUdid_))
                selectedUdid_ = udids_.constFirst();
            setStage(ConnectionStage::deviceFound);
            co_await checkPairing();
            if (!self)
                co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        error_ = errorTextOf(failure);
        setStage(ConnectionStage::error);
    }
    busy_ = false;
}

// Needs selectedUdid_ to be set, and leaves busy_ to the caller. Exceptions pass through to the
// caller, which turns them into an error text.
QCoro::Task<> DeviceProvider::checkPairing() {
    QPointer<DeviceProvider> self(this);
    const QString udid = *selectedUdid_;
    const PairResult r = co_await devices_->pairStatus(udid);
    if (!self)
        co_return;
    // A refused connection is not shown as an error: the stage stays deviceFound and
    // connectionRefused_ makes the poll run this check again.
    if (r.state == PairState::error && noteConnectionRefused(r.message)) {
        setStage(ConnectionStage::deviceFound);
        co_return;
    }
    // Any other answer shows that the phone can be reached, so the poll's retry ends here.
    connectionRefused_ = false;
    switch (r.state) {
    case PairState::paired:
        co_await loadInfo();
        co_return;
    case PairState::locked:
        setStage(ConnectionStage::locked);
        co_return;
    case PairState::error:
        error_ = r.message;
        setStage(ConnectionStage::error);
        co_return;
    case PairState::notPaired:
    // These three states are the ones a pairing request may change, so they leave the switch and
    // go on to pair below.
    case PairState::trustRequired:
    case PairState::denied:
        break;
    }
    const PairResult r2 = co_await devices_->pair(udid);
    if (!self)
        co_return;
    // Whatever is neither paired nor locked ends as trustRequired, a stage in which the poll keeps
    // asking for the pairing state.
    if (r2.state == PairState::paired)
        co_await loadInfo();
    else if (r2.state == PairState::locked)
        setStage(ConnectionStage::locked);
    else
        setStage(ConnectionStage::trustRequired);
}

// Reads the phone's properties and moves to paired, or derives the stage from the failed tool's
// output. Only ToolFailedException is handled here; other exceptions reach the caller.
QCoro::Task<> DeviceProvider::loadInfo() {
    QPointer<DeviceProvider> self(this);
    const QString udid = selectedUdid_.value_or(QString());
    std::optional<QString> failedOutput;
    try {
        DeviceInfo read = co_await devices_->info(udid);
        if (!self)
            co_return;
        info_ = std::move(read);
        setStage(ConnectionStage::paired);
        co_return;
    } catch (const ToolFailedException& e) {
        failedOutput = e.output().combined();
    }
    if (!self)
        co_return;
    // The tests run from most to least specific, and the first match decides. A text such as
    // "enter the passcode, then pair again" contains both words and gives locked, because the
    // password test comes before the pairing test.
    const QString lower = failedOutput->toLower();
    if (noteConnectionRefused(*failedOutput)) {
        setStage(ConnectionStage::deviceFound);
    } else if (lower.contains(QLatin1String("password")) || lower.contains(QLatin1String("passcode"))) {
        setStage(ConnectionStage::locked);
    } else if (lower.contains(QLatin1String("pair")) || lower.contains(QLatin1String("trust"))) {
        setStage(ConnectionStage::trustRequired);
    } else {
        error_ = *failedOutput;
        setStage(ConnectionStage::error);
    }
}

QCoro::Task<> DeviceProvider::pair() {
    // Does nothing without a selected phone, or while another operation holds the session.
    if (busy_ || !selectedUdid_)
        co_return;
    busy_ = true;
    setStage(ConnectionStage::pairing);
    QPointer<DeviceProvider> self(this);
    std::exception_ptr failure;
    try {
        const QString udid = *selectedUdid_;
        const PairResult r = co_await devices_->pair(udid);
        if (!self)
            co_return;
        switch (r.state) {
        case PairState::paired:
            co_await loadInfo();
            break;
        case PairState::locked:
            setStage(ConnectionStage::locked);
            break;
        case PairState::error:
            error_ = r.message;
            setStage(ConnectionStage::error);
            break;
        case PairState::notPaired:
        case PairState::trustRequired:
        case PairState::denied:
            setStage(ConnectionStage::trustRequired);
            break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        error_ = errorTextOf(failure);
        setStage(ConnectionStage::error);
    }
    busy_ = false;
}

QCoro::Task<> DeviceProvider::selectDevice(QString udid) {
    // Choosing the current phone again must not drop its open library.
    if (selectedUdid_ == udid)
        co_return;
    QPointer<DeviceProvider> self(this);
    co_await resetDevice();
    if (!self)
        co_return;
    // Set after the reset and before the listing: refreshDevices keeps this choice if the phone is
    // listed and otherwise takes the first one. While an open still holds busy_, the listing
    // returns at once and the open runs it when it ends.
    selectedUdid_ = udid;
    co_await refreshDevices();
}

// ---- the library ----

QCoro::Task<QList<MediaItemPtr>> DeviceProvider::scan() {
    QPointer<DeviceProvider> self(this);
    // Starting the clock here holds back the first progress signal until one full interval has
    // passed.
    lastProgress_ = Clock::current().now();
    MediaScanner scanner(backend_.get());
    // A destroyed provider counts as cancelled, so the scanner stops instead of working for an
    // object that is gone.
    auto isCancelled = [self] { return !self || self->scanCancelled_; };
    auto onProgress = [self](const QString& folder, int count) {
        if (!self)
            return;
        // Folder and count are stored on each report, but the signal is throttled: a quick run of
        // small folders updates the fields many times and the screens at most once per interval.
        self->scanFolder_ = folder;
        self->scanCount_ = count;
        const auto now = Clock::current().now();
        if (now - self->lastProgress_ > kProgressInterval) {
            self->lastProgress_ = now;
            Q_EMIT self->changed();
        }
    };
    QList<MediaItemPtr> found = co_await scanner.scan(isCancelled, onProgress);
    co_return found;
}

QCoro::Task<> DeviceProvider::openLibrary() {
    if (busy_ || !selectedUdid_ || !info_)
        co_return;
    busy_ = true;
    scanCancelled_ = false;
    setStage(ConnectionStage::loadingLibrary);
    QPointer<DeviceProvider> self(this);
    // Taken before the first wait. If it is 4 here and the phone is unplugged during the scan,
    // resetDevice makes it 5, and the comparison ends this open without storing the items found.
    const int generation = dbGeneration_;
    // A reset while the open runs (disconnect or another phone) ends the open
    // without entering ready; the session then goes back to the listing.
    auto superseded = [&] { return !self || self->dbGeneration_ != generation; };
    std::exception_ptr failure;
    bool abandoned = false;
    try {
        // A backend left from an earlier open is used again; otherwise one is made for this phone.
        if (!backend_)
            backend_ = AfcBackend::create(runner_.get(), *selectedUdid_);
        if (!backend_) {
            // A fixed code rather than a sentence, set when no way to reach the phone's files
            // could be created. It is assigned before setStage so that the same signal publishes
            // both.
            error_ = QStringLiteral("afc_none");
            setStage(ConnectionStage::error);
            busy_ = false;
            co_return;
        }
        // A local reference keeps the backend alive across the waits, even when resetDevice drops
        // backend_ in the meantime.
        std::shared_ptr<AfcBackend> backend = backend_;
        co_await backend->open();
        if (superseded()) {
            abandoned = true;
        } else {
            thumbs_ = std::make_shared<ThumbnailService>(*selectedUdid_, runner_.get());
            thumbs_->setBackend(backend_.get());
            transfers_->setBackend(backend_, *selectedUdid_);
            QList<MediaItemPtr> found = co_await scan();
            if (superseded()) {
                abandoned = true;
            } else {
                items_ = std::move(found);
                ++libraryRevision_;
                // items_ is now a new list, so a database already in memory has to be applied to
                // it again.
                if (photoDb_)
                    reapplyPhotoDb();
                // Waited for before ready is entered, so the screens do not get the library before
                // the cached database has been tried.
                co_await loadCachedPhotoDb();
                if (superseded()) {
                    abandoned = true;
                } else {
                    setStage(ConnectionStage::ready);
                    refreshImported(true);
                    // Not waited for: the open ends and busy_ is released while the database
                    // refresh goes on by itself.
                    startPhotoDbRefresh();
                }
            }
        }
    } catch (...) {
        // Only stored here, because C++ forbids co_await inside a catch handler and the clean-up
        // below has to wait for the backend to close.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // After a reset, a failure is taken as a result of the backend being closed under the open,
    // and is not shown as an error.
    if (failure && !superseded()) {
        error_ = errorTextOf(failure);
        setStage(ConnectionStage::error);
        co_await dropBackend();
        if (!self)
            co_return;
    }
    // Released before the listing, which would otherwise return at once.
    busy_ = false;
    if (abandoned || (failure && superseded())) {
        // The reset's own listing stood back while the open was busy.
        co_await refreshDevices();
    }
}

QCoro::Task<> DeviceProvider::refreshLibrary() {
    if (busy_ || !backend_ || !selectedUdid_)
        co_return;
    busy_ = true;
    refreshingLibrary_ = true;
    scanCancelled_ = false;
    setStage(ConnectionStage::loadingLibrary);
    QPointer<DeviceProvider> self(this);
    const int generation = dbGeneration_;
    std::exception_ptr failure;
    bool abandoned = false;
    try {
        QList<MediaItemPtr> found = co_await scan();
        if (!self)
            co_return;
        if (dbGeneration_ != generation) {
            abandoned = true;
        } else {
            items_ = std::move(found);
            ++libraryRevision_;
            if (photoDb_)
                reapplyPhotoDb();
            // Cleared before setStage, so that the signal for ready already shows the refresh as
            // ended. The later assignment covers the failed and abandoned paths.
            refreshingLibrary_ = false;
            setStage(ConnectionStage::ready);
            refreshImported(false);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    refreshingLibrary_ = false;
    if (failure && dbGeneration_ == generation) {
        error_ = errorTextOf(failure);
        setStage(ConnectionStage::error);
        co_await dropBackend();
        if (!self)
            co_return;
    }
    busy_ = false;
    // A reset happened while the scan ran, so the found items belong to a dropped phone. The
    // session returns to the listing and no database refresh is started.
    if (abandoned || dbGeneration_ != generation) {
        Q_EMIT changed();
        co_await refreshDevices();
        co_return;
    }
    co_await startPhotoDbRefresh();
}

QCoro::Task<> DeviceProvider::disconnect() {
    QPointer<DeviceProvider> self(this);
    // Both loads are told to stop before the wait in resetDevice, so they can wind down while the
    // backend closes.
    scanCancelled_ = true;
    if (dbLoad_.busy())
        cancelRunningDbLoad();
    co_await resetDevice();
    if (!self)
        co_return;
    // With the choice cleared, the listing that follows takes the first phone still plugged in,
    // which may be the same one.
    selectedUdid_.reset();
    setStage(ConnectionStage::searching);
    co_await refreshDevices();
}

// No library open, no mount: a failed open or refresh lets the phone's file
// access go (the next open makes it again).
QCoro::Task<> DeviceProvider::dropBackend() {
    // backend_ is emptied before the wait, so code that runs while the close is pending no longer
    // finds the closing backend, and the local reference keeps it alive until then.
    std::shared_ptr<AfcBackend> backend = std::exchange(backend_, nullptr);
    if (!backend)
        co_return;
    thumbs_.reset();
    transfers_->setBackend(nullptr);
    try {
        co_await backend->close();
    } catch (...) {
        // Closing never fails the operation that ended.
    }
}

// Forgets everything read from the phone but leaves selectedUdid_, the stage and busy_ to the
// caller. It runs even while an open or refresh holds busy_; that is how such an operation gets
// superseded.
QCoro::Task<> DeviceProvider::resetDevice() {
    QPointer<DeviceProvider> self(this);
    // Raised before the first wait, because a suspended load may resume while the backend is still
    // closing and has to see the change by then.
    ++dbGeneration_;
    if (std::shared_ptr<AfcBackend> backend = backend_) {
        try {
            co_await backend->close();
        } catch (...) {
            // Closing never fails the reset.
        }
        if (!self)
            co_return;
    }
    backend_.reset();
    thumbs_.reset();
    transfers_->setBackend(nullptr);
    transfers_->setImportedPaths({});
    info_.reset();
    items_ = {};
    ++libraryRevision_;
    photoDb_.reset();
    missingFiles_ = 0;
    scanFolder_.clear();
    scanCount_ = 0;
    dbLoad_ = DbLoadState{};
    deleteService_->invalidate();
    connectionRefused_ = false;
    deletedCompanions_ = {};
    deleteReasons_.clear();
    deleteMessage_.reset();
}

// ---- the poll ----

void DeviceProvider::onPollTick() {
    // A slow listing can outlast the timer's interval; ticks that arrive meanwhile are dropped,
    // not queued.
    if (polling_)
        return;
    poll();
}

QCoro::Task<> DeviceProvider::poll() {
    if (!toolsReady())
        co_return;
    // A backup has its own watch (it stops the tool when the phone goes).
    if (dbLoad_.phase == DbPhase::backingUp) {
        // Tested before the general load check below, so that a lost phone stops the backup tool
        // instead of resetting the session from here.
        if (!busy_ && stage_ != ConnectionStage::loadingLibrary)
            co_await watchBackupPhone();
        co_return;
    }
    if (stage_ == ConnectionStage::loadingLibrary || dbLoad_.busy()) {
        co_await pollDuringLoad();
        co_return;
    }
    if (busy_)
        co_return;
    polling_ = true;
    QPointer<DeviceProvider> self(this);
    std::exception_ptr failure;
    try {
        const QStringList list = co_await devices_->listDevices();
        if (!self)
            co_return;
        // An operation that started while the listing ran owns the session now.
        if (busy_ || stage_ == ConnectionStage::loadingLibrary) {
            // The list just read is thrown away; the running operation sets the phones and the
            // stage itself.
            polling_ = false;
            co_return;
        }
        const bool changedList = list != udids_;
        udids_ = list;
        // A phone in the list is taken as proof that the driver works, without probing it again.
        if (!list.isEmpty() && appleDriver_ != AppleDriver::notApplicable)
            appleDriver_ = AppleDriver::running;

        if (selectedUdid_ && !list.contains(*selectedUdid_)) {
            // The phone went away: forget it, so that plugging it in again
            // is noticed like a new phone.
            co_await resetDevice();
            if (!self)
                co_return;
            selectedUdid_.reset();
            if (list.isEmpty()) {
                setStage(ConnectionStage::noDevice);
            } else {
                setStage(ConnectionStage::searching);
                co_await refreshDevices();
            }
            if (!self)
                co_return;
            polling_ = false;
            co_return;
        }
        if (!selectedUdid_ && !list.isEmpty()) {
            co_await refreshDevices();
            if (!self)
                co_return;
        } else if (selectedUdid_ &&
                   (stage_ == ConnectionStage::trustRequired || stage_ == ConnectionStage::locked)) {
            // The count before the increment is used, so the first poll in this stage asks at
            // once. If kTrustPollEvery were 3, polls 0, 3 and 6 would ask the phone. setStage
            // restarts the count on leaving the two stages, but not on a change between them.
            const int before = trustPolls_++;
            if (before % kTrustPollEvery == 0) {
                const PairResult r = co_await devices_->pairStatus(*selectedUdid_);
                if (!self)
                    co_return;
                // The user may have started an operation or dropped the phone during the wait,
                // which makes this answer stale.
                if (busy_ || !selectedUdid_) {
                    polling_ = false;
                    co_return;
                }
                if (r.state == PairState::paired) {
                    // Held so that no open or pairing starts during the read. The exception is
                    // caught first and thrown again only after busy_ is cleared; otherwise a
                    // failed read would block the session for good.
                    busy_ = true;
                    std::exception_ptr infoFailure;
                    try {
                        co_await loadInfo();
                    } catch (...) {
                        infoFailure = std::current_exception();
                    }
                    if (!self)
                        co_return;
                    busy_ = false;
                    if (infoFailure)
                        std::rethrow_exception(infoFailure);
                }
            }
        } else if (selectedUdid_ && connectionRefused_ && stage_ == ConnectionStage::deviceFound) {
            // Refused last time: the phone may answer now.
            busy_ = true;
            std::exception_ptr pairFailure;
            try {
                co_await checkPairing();
            } catch (...) {
                pairFailure = std::current_exception();
            }
            if (!self)
                co_return;
            busy_ = false;
            if (pairFailure)
                std::rethrow_exception(pairFailure);
        } else if (changedList) {
            // The selected phone, if there is one, is still listed here. A change in the other
            // phones needs only a signal.
            if (list.isEmpty() && stage_ != ConnectionStage::noDevice)
                setStage(ConnectionStage::noDevice);
            Q_EMIT changed();
        }
        // Reached only when nothing in this round threw, so the earlier poll error no longer
        // holds.
        if (pollError_) {
            pollError_.reset();
            Q_EMIT changed();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const QString text = errorTextOf(failure);
        // The same failure on tick after tick is announced once, not at each poll. It goes to
        // pollError_ and leaves the stage alone, so one failed listing does not end a working
        // session.
        if (pollError_ != text) {
            pollError_ = text;
            Q_EMIT changed();
        }
    }
    polling_ = false;
}

QCoro::Task<> DeviceProvider::watchBackupPhone() {
    if (!selectedUdid_)
        co_return;
    polling_ = true;
    QPointer<DeviceProvider> self(this);
    const QString udid = *selectedUdid_;
    const int generation = dbGeneration_;
    QStringList list;
    bool answered = true;
    try {
        list = co_await devices_->listDevices();
    } catch (...) {
        answered = false;  // no verdict: the next poll asks again
    }
    if (!self)
        co_return;
    polling_ = false;
    // A list read before a reset, or before the backup moved on to another phase, must not cancel
    // whatever runs now.
    if (!answered || dbGeneration_ != generation || dbLoad_.phase != DbPhase::backingUp)
        co_return;
    if (!list.contains(udid)) {
        // idevicebackup2 1.3.0 does not end when the phone goes between two
        // files: it is stopped as a cancel stops it, and the load fails.
        backupPhoneLost_ = true;
        backups_->cancel();
    }
}

// Recognises a refused connection by the tool's text, in any letter case: "Connecting to device
// failed" matches. It only ever sets the flag; checkPairing and resetDevice clear it.
bool DeviceProvider::noteConnectionRefused(const QString& output) {
    const QString lower = output.toLower();
    const bool refused = lower.contains(QLatin1String("mux error")) ||
                         lower.contains(QLatin1String("lockdownd, error code -8")) ||
                         lower.contains(QLatin1String("connecting to device failed"));
    if (refused)
        connectionRefused_ = true;
    return refused;
}

// A load can wait long on the phone (a mount that stopped answering waits
// out its time limits): the poll goes on meanwhile, only to notice the phone
// leaving, which ends the load.
QCoro::Task<> DeviceProvider::pollDuringLoad() {
    polling_ = true;
    QPointer<DeviceProvider> self(this);
    std::optional<QString> failure;
    try {
        const QStringList list = co_await devices_->listDevices();
        if (!self)
            co_return;
        // The load is tested again because it may have ended during the listing. In that case the
        // next ordinary poll deals with the missing phone.
        if (selectedUdid_ && !list.contains(*selectedUdid_) &&
            (stage_ == ConnectionStage::loadingLibrary || dbLoad_.busy())) {
            udids_ = list;
            scanCancelled_ = true;
            if (dbLoad_.busy())
                cancelRunningDbLoad();
            co_await resetDevice();
            if (!self)
                co_return;
            selectedUdid_.reset();
            // No listing is started here, even with another phone plugged in: a superseded open or
            // refresh runs it when it ends, or the next poll does on finding no phone selected.
            setStage(list.isEmpty() ? ConnectionStage::noDevice : ConnectionStage::searching);
        }
    } catch (...) {
        failure = errorTextOf(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure && pollError_ != failure) {
        pollError_ = failure;
        Q_EMIT changed();
    }
    polling_ = false;
}

// ---- thumbnail cache ----

QCoro::Task<> DeviceProvider::clearThumbnailCache() {
    // The local reference keeps the service alive if the phone is dropped during the wait. With no
    // library open, a temporary service is used under the placeholder name "_", so the cache can
    // be cleared without a phone.
    std::shared_ptr<ThumbnailService> service = thumbs_;
    if (!service)
        service = std::make_shared<ThumbnailService>(QStringLiteral("_"), runner_.get());
    co_await service->clearCache();
}

QCoro::Task<qint64> DeviceProvider::thumbnailCacheSize() {
    std::shared_ptr<ThumbnailService> service = thumbs_;
    if (!service)
        service = std::make_shared<ThumbnailService>(QStringLiteral("_"), runner_.get());
    const qint64 size = co_await service->cacheSize();
    co_return size;
}

// ---- diagnostics ----

QCoro::Task<QString> DeviceProvider::buildDiagnostics() {
    QPointer<DeviceProvider> self(this);
    QString report;
    auto line = [&report](const QString& text) { report += text + QLatin1Char('\n'); };
    line(QStringLiteral("Corvane — diagnostics"));
    line(QStringLiteral("OS: linux %1 (kernel %2)").arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion()));
    line(QString());
    line(QStringLiteral("Tools:"));
    // Walks the full list of tool names rather than tools_, so a tool that has no entry yet is
    // reported as NOT FOUND instead of being left out.
    for (const QString& name : BinaryLocator::toolNames()) {
        const auto it = std::find_if(tools_.cbegin(), tools_.cend(), [&](const auto& t) { return t.first == name; });
        if (it == tools_.cend() || it->second.path.isEmpty())
            line(QStringLiteral("  %1: NOT FOUND").arg(name));
        else
            line(QStringLiteral("  %1: %2 [%3]").arg(name, it->second.path, binarySourceName(it->second.source)));
    }
    if (!missingLibs_.isEmpty()) {
        line(QString());
        line(QStringLiteral("MISSING LIBRARIES: ") + missingLibs_.join(QStringLiteral(", ")));
    }
    line(QString());
    line(QStringLiteral("$ idevice_id -d -l"));
    std::optional<ProcessOutput> output;
    QString runFailure;
    try {
        output = co_await devices_->debugListDevices();
    } catch (...) {
        runFailure = errorTextOf(std::current_exception());
    }
    // The report lives in this coroutine, so the part written so far can be returned even if the
    // provider is gone; only the poll error needs a member.
    if (!self)
        co_return report;
    if (output) {
        line(QStringLiteral("exit code: %1").arg(output->exitCode));
        const QString text = output->combined().trimmed();
        // A run that printed nothing is spelled out, so an empty answer cannot be mistaken for a
        // cut-off report.
        line(text.isEmpty() ? QStringLiteral("(no output at all)") : text);
    } else {
        line(QStringLiteral("failed to run: ") + runFailure);
    }
    if (pollError_) {
        line(QString());
        line(QStringLiteral("Last poll error: ") + *pollError_);
    }
    co_return report;
}

// ---- where the Photos database loading joins ----
// The database half of this class lives in device_provider_db.cpp.

void DeviceProvider::reapplyPhotoDb() { _applyDb(photoDb_); }

QCoro::Task<> DeviceProvider::loadCachedPhotoDb() { return _tryLoadCachedDb(); }

QCoro::Task<> DeviceProvider::startPhotoDbRefresh() { return refreshPhotoDatabase(); }

void DeviceProvider::cancelRunningDbLoad() { cancelDbLoad(); }

// ---- stage and instance ----

void DeviceProvider::setStage(ConnectionStage stage) {
    // Leaving both waiting stages restarts the count, so the next time one is entered the phone is
    // asked on the first poll.
    if (stage != ConnectionStage::trustRequired && stage != ConnectionStage::locked)
        trustPolls_ = 0;
    stage_ = stage;
    // An error text lives only as long as the error stage. Callers therefore assign error_ before
    // they call this with error, and the signal below shows the two together.
    if (stage != ConnectionStage::error)
        error_.reset();
    Q_EMIT changed();
}

// The pointer does not own the provider and becomes null by itself when the provider is destroyed.
void DeviceProvider::setInstance(DeviceProvider* instance) { g_instance = instance; }

DeviceProvider* DeviceProvider::instance() { return g_instance; }

DeviceProvider* DeviceProvider::create(QQmlEngine*, QJSEngine*) {
    // The QML engine could otherwise take ownership of an object returned to it and delete it,
    // while here its lifetime belongs to the C++ side. An instance has to be set before QML asks
    // for it.
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

}  // namespace corvane
