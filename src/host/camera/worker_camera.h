#pragma once

#include "host/camera/camera_device.h"
#include "host/camera/camera_store.h"

#include <atomic>
#include <memory>

namespace corvane::host {

class CameraStore;
class CameraWorker;

// A camera over a blocking CameraStore driven on the camera worker thread.
// Opening a session opens the store and then builds the catalogue by
// listing folders recursively; the percent is folders listed over folders
// known, and folders that fail to list are remembered with their reason.
// Deletes go file by file and are then confirmed by listing the touched
// folders again: a file that is still listed is not deleted, whatever the
// store answered, and the delete then ends with an error.
class WorkerCamera final : public CameraDevice {
    Q_OBJECT
public:
    WorkerCamera(QString name, QString serial, std::shared_ptr<CameraStore> store,
                 std::shared_ptr<CameraWorker> worker, QObject* parent = nullptr);
    ~WorkerCamera() override;

    QString name() const override { return name_; }
    QString serial() const override { return serial_; }
    bool hasOpenSession() const override { return sessionOpen_; }
    void requestOpenSession() override;
    QString refusalReason() const override { return refusal_; }
    int contentCatalogPercentCompleted() const override { return percent_; }
    std::optional<QList<CameraFile>> mediaFiles() const override { return files_; }
    QHash<QString, QString> unlistedFolders() const override { return unlisted_; }
    void requestDeleteFiles(const QList<CameraFile>& files, quint64 seq) override;
    void abandonDelete(quint64 seq) override;
    void requestRefresh(const QStringList& months, quint64 seq) override;

    // The catalogue entries of files listed in a folder.
    static QList<CameraFile> catalogueEntries(const QString& folder, const QList<StoreFile>& listed);

private:
    void buildCatalogue();
    // Replaces the entries of the listed folders and updates which folders
    // could not be listed.
    void applyListing(const QStringList& listed, const QList<CameraFile>& files, const QHash<QString, QString>& failed);

    QString name_;
    QString serial_;
    std::shared_ptr<CameraStore> store_;
    std::shared_ptr<CameraWorker> worker_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    // The sequence number of a delete asked to stop.
    std::shared_ptr<std::atomic<quint64>> abandoned_;
    bool sessionOpen_ = false;
    bool opening_ = false;
    bool deleting_ = false;
    int percent_ = 0;
    QString refusal_;
    std::optional<QList<CameraFile>> files_;
    QHash<QString, QString> unlisted_;
};

}  // namespace corvane::host
