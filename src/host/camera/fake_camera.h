#pragma once

#include "host/camera/camera_device.h"

#include <QStringList>

namespace corvane::host {

// A scripted in-memory camera for tests. Session requests, deletes and
// refreshes are answered on the event loop (a later step, like a real
// camera); what they answer is set by the test.
class FakeCamera final : public CameraDevice {
    Q_OBJECT
public:
    explicit FakeCamera(QString name, QString serial = QString(), QObject* parent = nullptr);

    QString name() const override { return name_; }
    QString serial() const override { return serial_; }
    bool hasOpenSession() const override { return sessionOpen_; }
    void requestOpenSession() override;
    QString refusalReason() const override { return locked_ ? refusal_ : QString(); }
    int contentCatalogPercentCompleted() const override { return percent_; }
    std::optional<QList<CameraFile>> mediaFiles() const override { return files_; }
    QHash<QString, QString> unlistedFolders() const override { return unlisted_; }
    void requestDeleteFiles(const QList<CameraFile>& files, quint64 seq) override;
    void abandonDelete(quint64 seq) override { abandoned_.append(seq); }
    void requestRefresh(const QStringList& months, quint64 seq) override;

    // Script.
    bool isCamera() const override { return isCamera_; }
    void setIsCamera(bool v) { isCamera_ = v; }
    // While locked, session requests are refused with this text and reason.
    void setLocked(bool locked, const QString& reason = QString()) {
        locked_ = locked;
        refusal_ = reason;
    }
    void setPercent(int percent) { percent_ = percent; }
    void setFiles(std::optional<QList<CameraFile>> files) { files_ = std::move(files); }
    // Catalogue files named in order, one per name (id = name), in the
    // month folder of 202403.
    void setFileNames(const QStringList& names);
    // Files that join the catalogue at the next refresh.
    void addOnRefresh(const QList<CameraFile>& files) { onRefresh_ += files; }
    void setUnlisted(const QHash<QString, QString>& folders) { unlisted_ = folders; }
    // Deletes are answered automatically (files removed, no error) when on;
    // otherwise the test answers through replyToDelete.
    void setAutoDelete(bool on) { autoDelete_ = on; }
    // Removes the files with these ids, then reports the delete with this
    // number (by default that of the last request) as ended.
    void replyToDelete(const std::optional<QString>& error, const QStringList& removedIds,
                       std::optional<quint64> seq = std::nullopt);
    void fireCatalogComplete();
    void fireRemoved();

    int sessionRequests() const { return sessionRequests_; }
    const QList<QList<CameraFile>>& deleteRequests() const { return deleteRequests_; }
    const QList<quint64>& deleteSeqs() const { return deleteSeqs_; }
    const QList<quint64>& abandoned() const { return abandoned_; }
    const QList<QStringList>& refreshRequests() const { return refreshRequests_; }

private:
    void removeIds(const QStringList& ids);

    QString name_;
    QString serial_;
    bool isCamera_ = true;
    bool locked_ = false;
    QString refusal_;
    bool sessionOpen_ = false;
    bool autoDelete_ = false;
    int percent_ = 0;
    int sessionRequests_ = 0;
    std::optional<QList<CameraFile>> files_;
    QList<CameraFile> onRefresh_;
    QHash<QString, QString> unlisted_;
    QList<QList<CameraFile>> deleteRequests_;
    QList<quint64> deleteSeqs_;
    QList<quint64> abandoned_;
    QList<QStringList> refreshRequests_;
};

}  // namespace corvane::host
