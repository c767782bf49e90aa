#pragma once

#include "host/camera/camera_device.h"

#include <QStringList>

namespace corvane::host {

// A scripted in-memory camera for tests. Session requests and deletes are
// answered on the event loop (a later step, like a real camera); what they
// answer is set by the test.
class FakeCamera final : public CameraDevice {
    Q_OBJECT
public:
    explicit FakeCamera(QString name, QObject* parent = nullptr);

    QString name() const override { return name_; }
    bool hasOpenSession() const override { return sessionOpen_; }
    void requestOpenSession() override;
    int contentCatalogPercentCompleted() const override { return percent_; }
    std::optional<QList<CameraFile>> mediaFiles() const override { return files_; }
    void requestDeleteFiles(const QList<CameraFile>& files) override;

    // Script.
    bool isCamera() const override { return isCamera_; }
    void setIsCamera(bool v) { isCamera_ = v; }
    // While locked, session requests are refused with this text.
    void setLocked(bool locked) { locked_ = locked; }
    void setPercent(int percent) { percent_ = percent; }
    void setFiles(std::optional<QList<CameraFile>> files) { files_ = std::move(files); }
    // Catalogue files named in order, one per name (id = name).
    void setFileNames(const QStringList& names);
    // Deletes are answered automatically (files removed, no error) when on;
    // otherwise the test answers through replyToDelete.
    void setAutoDelete(bool on) { autoDelete_ = on; }
    // Removes the files with these ids, then reports the delete as ended.
    void replyToDelete(const std::optional<QString>& error, const QStringList& removedIds);
    void fireCatalogComplete();
    void fireRemoved();

    int sessionRequests() const { return sessionRequests_; }
    const QList<QList<CameraFile>>& deleteRequests() const { return deleteRequests_; }

private:
    void removeIds(const QStringList& ids);

    QString name_;
    bool isCamera_ = true;
    bool locked_ = false;
    bool sessionOpen_ = false;
    bool autoDelete_ = false;
    int percent_ = 0;
    int sessionRequests_ = 0;
    std::optional<QList<CameraFile>> files_;
    QList<QList<CameraFile>> deleteRequests_;
};

}  // namespace corvane::host
