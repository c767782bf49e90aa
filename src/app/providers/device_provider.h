#pragma once

#include "core/platform/apple_driver_state.h"
#include "models/apple_driver.h"
#include "models/binary_info.h"
#include "models/connection_stage.h"
#include "models/db_load_state.h"
#include "models/device_info.h"
#include "models/media_item.h"
#include "models/photo_database.h"
#include "services/binary_locator.h"
#include "services/photos_db_parser.h"
#include "services/transfer_service.h"

#include <QDateTime>
#include <QList>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoroqmltask.h>
#include <qcorotask.h>

class QQmlEngine;
class QJSEngine;

namespace channel {
class BinaryMessenger;
}  // namespace channel

namespace corvane {

class AfcBackend;
class BackupService;
class DeviceService;
class PeriodicTimer;
class ProcessRunner;
class PtpDeleteService;
class SettingsProvider;
class ThumbnailService;

// The device session: follows one iPhone from the tool check to the open
// library and owns what belongs to it (the item list, the applied Photos
// database and its load state). Every screen reads it and rebuilds on
// `changed()`; QML reaches the start-up instance as the singleton
// `DeviceProvider`.
class DeviceProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString stageName READ stageName NOTIFY changed)
    Q_PROPERTY(bool refreshingLibrary READ refreshingLibrary NOTIFY changed)
    Q_PROPERTY(bool libraryAvailable READ libraryAvailable NOTIFY changed)
    Q_PROPERTY(bool hasPhotoDb READ hasPhotoDb NOTIFY changed)
    Q_PROPERTY(int libraryRevision READ libraryRevision NOTIFY changed)
    Q_PROPERTY(bool hasInfo READ hasInfo NOTIFY changed)
    Q_PROPERTY(bool libraryOpen READ libraryOpen NOTIFY changed)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY changed)
    Q_PROPERTY(QString modelName READ modelName NOTIFY changed)
    Q_PROPERTY(int batteryLevel READ batteryLevel NOTIFY changed)
    Q_PROPERTY(QString productVersion READ productVersion NOTIFY changed)
    Q_PROPERTY(double totalDiskCapacity READ totalDiskCapacity NOTIFY changed)
    Q_PROPERTY(double totalDataAvailable READ totalDataAvailable NOTIFY changed)
    Q_PROPERTY(QStringList udids READ udids NOTIFY changed)
    Q_PROPERTY(QString selectedUdid READ selectedUdidText NOTIFY changed)
    Q_PROPERTY(QVariantList toolList READ toolList NOTIFY changed)
    Q_PROPERTY(bool toolsReady READ toolsReady NOTIFY changed)
    Q_PROPERTY(bool hasFileBackend READ hasFileBackend NOTIFY changed)
    Q_PROPERTY(QStringList missingLibs READ missingLibs NOTIFY changed)
    Q_PROPERTY(QString appleDriver READ appleDriverText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(QString pollError READ pollErrorText NOTIFY changed)
    Q_PROPERTY(QString scanFolder READ scanFolder NOTIFY changed)
    Q_PROPERTY(int scanCount READ scanCount NOTIFY changed)
    Q_PROPERTY(corvane::TransferService* transfers READ transfers CONSTANT)
    Q_PROPERTY(QString dbPhase READ dbPhaseName NOTIFY changed)
    Q_PROPERTY(double dbPercent READ dbPercentValue NOTIFY changed)
    Q_PROPERTY(QString dbMessage READ dbMessage NOTIFY changed)
    Q_PROPERTY(QStringList dbLog READ dbLogLines NOTIFY changed)
    Q_PROPERTY(QString dbError READ dbErrorText NOTIFY changed)
    Q_PROPERTY(bool dbBusy READ dbBusy NOTIFY changed)
    Q_PROPERTY(int missingFiles READ missingFiles NOTIFY changed)
    Q_PROPERTY(int dbFiles READ dbFiles NOTIFY changed)
    Q_PROPERTY(bool connectionRefused READ connectionRefused NOTIFY changed)
    Q_PROPERTY(bool encryptionLeftOff READ encryptionLeftOff NOTIFY changed)
    Q_PROPERTY(QDateTime encryptionOffSince READ encryptionOffSinceTime NOTIFY changed)
    Q_PROPERTY(bool restoringEncryption READ restoringEncryption NOTIFY changed)
    Q_PROPERTY(QStringList deletedCompanions READ deletedCompanionPaths NOTIFY changed)
    Q_PROPERTY(QString deleteMessage READ deleteMessageText NOTIFY changed)

public:
    // The delete client talks to the host over `messenger` (not owned; it
    // must outlive the session). Without one the session keeps a messenger
    // of its own that no host answers, so deletes fail as "unsupported".
    explicit DeviceProvider(SettingsProvider* settings, QObject* parent = nullptr);
    DeviceProvider(SettingsProvider* settings, channel::BinaryMessenger* messenger, QObject* parent = nullptr);
    // Tests place the tool locator's folders (the custom tool folder still
    // comes from the settings store) and the usbmuxd probe.
    DeviceProvider(SettingsProvider* settings, BinaryLocator::Layout layout, AppleDriverProbe driverProbe,
                   channel::BinaryMessenger* messenger = nullptr, QObject* parent = nullptr);
    ~DeviceProvider() override;

    static constexpr std::chrono::milliseconds kPollInterval{3000};
    static constexpr std::chrono::milliseconds kProgressInterval{150};
    // While waiting for trust the pairing status is asked on every this many polls.
    static constexpr int kTrustPollEvery = 5;

    // The operations screens call. moc sees the QML form: the operations as
    // plain invokables (QML drops the task), the report as a QmlTask.
#ifdef Q_MOC_RUN
    Q_INVOKABLE void refreshTools();
    Q_INVOKABLE void refreshDevices();
    Q_INVOKABLE void selectDevice(const QString& udid);
    Q_INVOKABLE void pair();
    Q_INVOKABLE void openLibrary();
    Q_INVOKABLE void refreshLibrary();
    Q_INVOKABLE void disconnect();
    Q_INVOKABLE QCoro::QmlTask clearThumbnailCache();
    Q_INVOKABLE QCoro::QmlTask thumbnailCacheSize();
    Q_INVOKABLE QCoro::QmlTask buildDiagnostics();
#else
    // Tool check, then the 3-second poll. Started after the first frame.
    QCoro::Task<> init();
    // Re-checks the tools; moves on to the listing from checkingTools/toolsMissing.
    QCoro::Task<> refreshTools();
    // Lists the phones, selects one and checks its pairing.
    QCoro::Task<> refreshDevices();
    // Switches to another attached phone.
    QCoro::Task<> selectDevice(QString udid);
    // Asks the selected phone to pair.
    QCoro::Task<> pair();
    // Opens and scans the camera roll of the paired phone.
    QCoro::Task<> openLibrary();
    // Re-scans the open camera roll.
    QCoro::Task<> refreshLibrary();
    // Closes the library and starts over with the listing.
    QCoro::Task<> disconnect();
    // The thumbnail cache of every phone.
    QCoro::Task<> clearThumbnailCache();
    QCoro::Task<qint64> thumbnailCacheSize();
    // The plain-text diagnostics report.
    QCoro::Task<QString> buildDiagnostics();
#endif

    // Looks the open library's imported state up again (a destination file
    // may have been deleted or moved since); the marks follow when it ends.
    // For the dialogs that count imported items as they open.
    Q_INVOKABLE void recheckImported();

    SettingsProvider* settings() const { return settings_; }
    BinaryLocator* locator() const { return locator_.get(); }
    ProcessRunner* runner() const { return runner_.get(); }
    DeviceService* devices() const { return devices_.get(); }
    BackupService* backups() const { return backups_; }
    TransferService* transfers() const { return transfers_; }
    const PhotosDbParser& dbParser() const { return dbParser_; }
    // The delete channel client, for the whole run; a device reset only
    // makes it ask the host's availability again.
    PtpDeleteService* deleteService() const { return deleteService_.get(); }

    ConnectionStage stage() const { return stage_; }
    QString stageName() const { return connectionStageName(stage_); }
    // The last tool check, in the locator's order.
    const QList<QPair<QString, BinaryInfo>>& tools() const { return tools_; }
    // Each tool as {name, path, source} for the screens.
    QVariantList toolList() const;
    // A path for each of idevice_id, ideviceinfo and idevicepair.
    bool toolsReady() const;
    // A path for afcclient or ifuse.
    bool hasFileBackend() const;
    const QStringList& udids() const { return udids_; }
    std::optional<QString> selectedUdid() const { return selectedUdid_; }
    QString selectedUdidText() const { return selectedUdid_.value_or(QString()); }
    const std::optional<DeviceInfo>& info() const { return info_; }
    AppleDriver appleDriver() const { return appleDriver_; }
    QString appleDriverText() const { return appleDriverName(appleDriver_); }
    std::shared_ptr<AfcBackend> backend() const { return backend_; }
    std::shared_ptr<ThumbnailService> thumbs() const { return thumbs_; }
    std::optional<QString> error() const { return error_; }
    std::optional<QString> pollError() const { return pollError_; }
    QString errorText() const { return error_.value_or(QString()); }
    QString pollErrorText() const { return pollError_.value_or(QString()); }
    const QStringList& missingLibs() const { return missingLibs_; }
    const QList<MediaItemPtr>& items() const { return items_; }
    int libraryRevision() const { return libraryRevision_; }
    std::shared_ptr<const PhotoDatabase> photoDb() const { return photoDb_; }
    bool hasPhotoDb() const { return photoDb_ != nullptr; }
    QString scanFolder() const { return scanFolder_; }
    int scanCount() const { return scanCount_; }
    const DbLoadState& dbLoad() const { return dbLoad_; }

    // Photos database loading (device_provider_db.cpp). moc sees the QML
    // forms: the loads as invokables, the two answering ones as a QmlTask.
#ifdef Q_MOC_RUN
    Q_INVOKABLE QCoro::QmlTask loadPhotoDatabaseFromDevice();
    Q_INVOKABLE void refreshPhotoDatabase();
    Q_INVOKABLE QCoro::QmlTask prepareDbLoad(bool useExisting);
    Q_INVOKABLE void loadPhotoDatabase(bool deleteAfter, bool useExisting, const QString& password,
                                       bool restoreEncryption);
    Q_INVOKABLE QCoro::QmlTask restoreBackupEncryption(const QString& password);
#else
    // Reads Photos.sqlite straight from the phone, parses and merges it.
    // True when the attempt is over (loaded, cancelled or superseded), false
    // when the phone does not allow it and a backup is needed.
    QCoro::Task<bool> loadPhotoDatabaseFromDevice();
    // The silent direct read after an open or rescan; does nothing while a
    // load is busy.
    QCoro::Task<> refreshPhotoDatabase();
    // Checks the chosen existing backup or the phone's encryption setting;
    // true when loadPhotoDatabase may start now.
    QCoro::Task<bool> prepareDbLoad(bool useExisting);
    // Backs the phone up (or uses the existing backup), takes the database
    // out of it, parses and merges it. With a password, backup encryption
    // is switched off first and, with restoreEncryption, on again on every
    // way out.
    QCoro::Task<> loadPhotoDatabase(bool deleteAfter, bool useExisting, std::optional<QString> password = std::nullopt,
                                    bool restoreEncryption = true);
    // Switches the selected phone's backup encryption on again after a load
    // that could not (the program was ended meanwhile, or the phone went).
    // Switching on sets the backup password to `password`, which is used for
    // this one call and kept nowhere. Yields "" on success, else "busy" or
    // the failure's text.
    QCoro::Task<QString> restoreBackupEncryption(QString password);
#endif
    Q_INVOKABLE void failDbLoad(const QString& error);
    Q_INVOKABLE void cancelDbLoad();
    Q_INVOKABLE void resetDbState();
    QString dbPhaseName() const;
    double dbPercentValue() const { return dbLoad_.percent.value_or(-1.0); }
    QString dbErrorText() const { return dbLoad_.error.value_or(QString()); }
    bool dbBusy() const { return dbLoad_.busy(); }
    QString dbMessage() const { return dbLoad_.message; }
    QStringList dbLogLines() const { return dbLoad_.log; }
    PeriodicTimer* pollTimer() const { return pollTimer_; }
    bool busy() const { return busy_ || toolSearches_ > 0; }
    bool scanCancelled() const { return scanCancelled_; }
    int trustPolls() const { return trustPolls_; }
    std::optional<QString> appliedBinDir() const { return appliedBinDir_; }
    bool polling() const { return polling_; }
    bool refreshingLibrary() const { return refreshingLibrary_; }
    int dbGeneration() const { return dbGeneration_; }
    QObject* dbAbortTag() const { return dbAbortTag_; }
    bool dbCancelled() const { return dbCancelled_; }
    int missingFiles() const { return missingFiles_; }
    // Files a running backup has stored so far; -1 while not counted.
    int dbFiles() const { return backupFiles_; }
    // The selected phone is listed but usbmuxd refuses connections to it
    // (it is starting, being unplugged, or locked up); the poll tries again.
    bool connectionRefused() const { return connectionRefused_; }
    // Backup encryption of the selected phone was switched off by a load
    // that did not switch it on again; false while a load or a restore runs.
    bool encryptionLeftOff() const;
    QDateTime encryptionOffSinceTime() const;
    bool restoringEncryption() const { return restoringEncryption_; }
    const QList<MediaItemPtr>& deletedCompanions() const { return deletedCompanions_; }
    std::optional<QString> deleteMessage() const { return deleteMessage_; }
    // The phone paths of deletedCompanions, and deleteMessage or "", for QML.
    QStringList deletedCompanionPaths() const;
    QString deleteMessageText() const { return deleteMessage_.value_or(QString()); }

    // Deleting from the phone (device_provider_delete.cpp).
    using DeleteProgress = std::function<void(int done, int total)>;
    // Deletes the items, and the motion videos of live photos, through the
    // delete channel; drops what went from `items` and returns the items
    // that did not go. onProgress gets (items handled, total items).
    QCoro::Task<QList<MediaItemPtr>> deleteItems(QList<MediaItemPtr> items, DeleteProgress onProgress = {});
    // The transfer engine's delete-after hook: the number of items deleted.
    // Deletes only while the library of the phone with this UDID (the one
    // the items were copied from) is open; otherwise nothing and answers 0.
    QCoro::Task<int> _deleteAfterTransfer(QString udid, QList<MediaItemPtr> items);
    // Why the last delete did not delete the item with this path (a reason
    // code such as "ambiguous" or "not_found", or an error text); empty when
    // it went or no reason is known.
    Q_INVOKABLE QString deleteReasonFor(const QString& path) const;
    // The local year and month of the capture date, else of the listing's
    // time, as six digits (202403); empty with neither.
    static QString _captureMonth(const MediaItem& item);

    // The library counts as open while ready and during a re-scan of it.
    bool libraryAvailable() const { return stage_ == ConnectionStage::ready || refreshingLibrary_; }

    // The selected phone's properties, for the device card and the connect
    // screen; -1 for an unknown figure.
    bool hasInfo() const { return info_.has_value(); }
    // A library is open: the phone's file access and its properties are set.
    bool libraryOpen() const { return backend_ != nullptr && info_.has_value(); }
    // The phone's name for display: "iPhone" when it reports none.
    QString deviceName() const { return info_ ? info_->displayName() : QString(); }
    QString modelName() const { return info_ ? info_->modelName() : QString(); }
    int batteryLevel() const { return info_ && info_->batteryLevel ? *info_->batteryLevel : -1; }
    QString productVersion() const { return info_ ? info_->productVersion : QString(); }
    double totalDiskCapacity() const;
    double totalDataAvailable() const;

    static void setInstance(DeviceProvider* instance);
    static DeviceProvider* instance();
    static DeviceProvider* create(QQmlEngine*, QJSEngine*);

Q_SIGNALS:
    void changed();

private:
    friend class DeviceProviderTestAccess;

    // Enters a stage: the only way the stage changes. Resets trustPolls
    // outside trustRequired/locked, clears error outside error, notifies.
    void setStage(ConnectionStage stage);
    void onSettingsChanged();
    void onPollTick();
    QCoro::Task<> poll();
    QCoro::Task<> pollDuringLoad();
    QCoro::Task<> checkPairing();
    QCoro::Task<> loadInfo();
    QCoro::Task<QList<MediaItemPtr>> scan();
    // Drops everything that belongs to the current phone; neither notifies
    // nor changes the stage.
    QCoro::Task<> resetDevice();
    QCoro::Task<> dropBackend();
    // Makes _deleteAfterTransfer the transfer engine's delete-after hook.
    void installDeleteAfterHook();
    // The import journal (device_provider_journal.cpp): looks up which items
    // of the open library are already imported and hands the set to the
    // transfer engine (which tells the library); with `jobs`, then shows the
    // phone's interrupted jobs of earlier runs.
    QCoro::Task<> refreshImported(bool jobs);

    // Where the Photos database loading joins the session: applying the
    // applied database again to new items, loading the cached database and
    // the refresh from the phone after an open, cancelling a busy load.
    void reapplyPhotoDb();
    QCoro::Task<> loadCachedPhotoDb();
    QCoro::Task<> startPhotoDbRefresh();
    void cancelRunningDbLoad();
    // While a backup runs the poll only checks that the phone is still
    // listed, and stops the backup when it is not.
    QCoro::Task<> watchBackupPhone();
    // Notes a listed phone whose connection usbmuxd refused ("Mux error");
    // true when `output` shows one.
    bool noteConnectionRefused(const QString& output);

    SettingsProvider* settings_;
    std::unique_ptr<BinaryLocator> locator_;
    std::unique_ptr<ProcessRunner> runner_;
    std::unique_ptr<DeviceService> devices_;
    BackupService* backups_;
    TransferService* transfers_;
    std::shared_ptr<ImportJournal> journal_;
    // The newest imported-state lookup; an older one's answer is dropped.
    quint64 importedLookup_ = 0;
    PhotosDbParser dbParser_;
    // Used only when no messenger was given; declared before the client,
    // which must go first.
    std::unique_ptr<channel::BinaryMessenger> ownMessenger_;
    std::unique_ptr<PtpDeleteService> deleteService_;

    QList<QPair<QString, BinaryInfo>> tools_;
    std::optional<DeviceInfo> info_;
    AppleDriver appleDriver_ = AppleDriver::notApplicable;
    // When the running scan last notified (or started).
    std::chrono::milliseconds lastProgress_{0};

    ConnectionStage stage_ = ConnectionStage::checkingTools;
    QStringList udids_;
    std::optional<QString> selectedUdid_;
    std::shared_ptr<AfcBackend> backend_;
    std::shared_ptr<ThumbnailService> thumbs_;
    std::optional<QString> error_;
    std::optional<QString> pollError_;
    QStringList missingLibs_;
    quint64 toolsRefresh_ = 0;  // the newest tool search; an older one's answer is dropped
    int toolSearches_ = 0;      // tool searches under way (the session is busy meanwhile)
    QList<MediaItemPtr> items_;
    int libraryRevision_ = 0;
    std::shared_ptr<const PhotoDatabase> photoDb_;
    QString scanFolder_;
    int scanCount_ = 0;
    DbLoadState dbLoad_;
    PeriodicTimer* pollTimer_ = nullptr;
    bool busy_ = false;
    bool scanCancelled_ = false;
    int trustPolls_ = 0;
    std::optional<QString> appliedBinDir_;
    bool polling_ = false;
    bool refreshingLibrary_ = false;
    int dbGeneration_ = 0;
    QObject* dbAbortTag_;
    bool dbCancelled_ = false;
    int missingFiles_ = 0;
    int backupFiles_ = -1;
    // Set when the phone vanished from the listing during the running backup.
    bool backupPhoneLost_ = false;
    bool connectionRefused_ = false;
    bool restoringEncryption_ = false;
    QList<MediaItemPtr> deletedCompanions_;
    std::optional<QString> deleteMessage_;
    QHash<QString, QString> deleteReasons_;

    // Photos database loading (device_provider_db.cpp).
    void setDbLoad(DbLoadState state);
    void setDbPhase(DbPhase phase);
    // Appends a progress line (the last 400 are kept) and makes it the message.
    void _dbLog(const QString& line);
    // PhotosDb/<udid> in the support folder, created.
    QString _dbWorkDir(const QString& udid) const;
    // Loads the working copy of an earlier run when no database is applied.
    QCoro::Task<> _tryLoadCachedDb();
    // Makes `db` the applied database and merges it into the items in place;
    // bumps libraryRevision, does not notify.
    void _applyDb(std::shared_ptr<const PhotoDatabase> db);
    void _recountMissingFiles();
    QString parsedLine() const;
    QCoro::Task<QString> resolveBackupRoot();
    // Steps of loadPhotoDatabase up to the restoring of encryption; yields
    // whether encryption was switched off.
    QCoro::Task<bool> loadThroughBackup(QString udid, int generation, bool deleteAfter, bool useExisting,
                                        QString password);
    // Records (or, with none, clears) that the phone's backup encryption is
    // off; without a settings store nothing is recorded.
    QCoro::Task<> recordEncryptionOff(QString udid, std::optional<QDateTime> since);
};

}  // namespace corvane
