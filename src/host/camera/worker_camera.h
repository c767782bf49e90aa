#pragma once

#include "host/camera/camera_device.h"

#include <atomic>
#include <memory>

namespace corvane::host {

class CameraStore;
class CameraWorker;

// A camera over a blocking CameraStore driven on the camera worker thread.
// Opening a session opens the store and then builds the catalogue by
// listing folders recursively; the percent is folders listed over folders
// known. Deletes go file by file and are then confirmed by listing the
// touched folders again: a file that is still listed is not deleted, whatever
// the store answered, and the delete then ends with an error.
class WorkerCamera final : public CameraDevice {
    Q_OBJECT
public:
    WorkerCamera(QString name, std::shared_ptr<CameraStore> store, std::shared_ptr<CameraWorker> worker,
                 QObject* parent = nullptr);
    ~WorkerCamera() override;

    QString name() const override { return name_; }
    bool hasOpenSession() const override { return sessionOpen_; }
    void requestOpenSession() override;
    int contentCatalogPercentCompleted() const override { return percent_; }
    std::optional<QList<CameraFile>> mediaFiles() const override { return files_; }
    void requestDeleteFiles(const QList<CameraFile>& files) override;

private:
    void buildCatalogue();
    void applyDelete(const QStringList& touched, const QList<CameraFile>& relisted, const std::optional<QString>& error);

    QString name_;
    std::shared_ptr<CameraStore> store_;
    std::shared_ptr<CameraWorker> worker_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    bool sessionOpen_ = false;
    bool opening_ = false;
    bool deleting_ = false;
    int percent_ = 0;
    std::optional<QList<CameraFile>> files_;
};

}  // namespace corvane::host
