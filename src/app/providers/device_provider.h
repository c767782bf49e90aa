#pragma once

#include "models/connection_stage.h"
#include "models/db_load_state.h"
#include "models/media_item.h"
#include "models/photo_database.h"
#include "services/photos_db_parser.h"
#include "services/transfer_service.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include <qcorotask.h>

class QQmlEngine;
class QJSEngine;

namespace corvane {

class AfcBackend;
class PeriodicTimer;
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
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY changed)
    Q_PROPERTY(QString modelName READ modelName NOTIFY changed)
    Q_PROPERTY(int batteryLevel READ batteryLevel NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(QString pollError READ pollErrorText NOTIFY changed)
    Q_PROPERTY(QString scanFolder READ scanFolder NOTIFY changed)
    Q_PROPERTY(int scanCount READ scanCount NOTIFY changed)
    Q_PROPERTY(corvane::TransferService* transfers READ transfers CONSTANT)

public:
    explicit DeviceProvider(SettingsProvider* settings, QObject* parent = nullptr);
    ~DeviceProvider() override;

    // Tool check, then the 3-second poll. Started after the first frame.
    QCoro::Task<> init();

    SettingsProvider* settings() const { return settings_; }
    TransferService* transfers() const { return transfers_; }
    const PhotosDbParser& dbParser() const { return dbParser_; }

    ConnectionStage stage() const { return stage_; }
    QString stageName() const { return connectionStageName(stage_); }
    const QStringList& udids() const { return udids_; }
    std::optional<QString> selectedUdid() const { return selectedUdid_; }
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
    PeriodicTimer* pollTimer() const { return pollTimer_; }
    bool busy() const { return busy_; }
    bool scanCancelled() const { return scanCancelled_; }
    int trustPolls() const { return trustPolls_; }
    std::optional<QString> appliedBinDir() const { return appliedBinDir_; }
    bool polling() const { return polling_; }
    bool refreshingLibrary() const { return refreshingLibrary_; }
    int dbGeneration() const { return dbGeneration_; }
    QObject* dbAbortTag() const { return dbAbortTag_; }
    bool dbCancelled() const { return dbCancelled_; }
    int missingFiles() const { return missingFiles_; }
    const QList<MediaItemPtr>& deletedCompanions() const { return deletedCompanions_; }
    std::optional<QString> deleteMessage() const { return deleteMessage_; }

    // The library counts as open while ready and during a re-scan of it.
    bool libraryAvailable() const { return stage_ == ConnectionStage::ready || refreshingLibrary_; }

    // The selected phone's properties, for the device card.
    bool hasInfo() const { return false; }
    QString deviceName() const { return QString(); }
    QString modelName() const { return QString(); }
    int batteryLevel() const { return -1; }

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

    SettingsProvider* settings_;
    TransferService* transfers_;
    PhotosDbParser dbParser_;

    ConnectionStage stage_ = ConnectionStage::checkingTools;
    QStringList udids_;
    std::optional<QString> selectedUdid_;
    std::shared_ptr<AfcBackend> backend_;
    std::shared_ptr<ThumbnailService> thumbs_;
    std::optional<QString> error_;
    std::optional<QString> pollError_;
    QStringList missingLibs_;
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
    QList<MediaItemPtr> deletedCompanions_;
    std::optional<QString> deleteMessage_;
};

}  // namespace corvane
