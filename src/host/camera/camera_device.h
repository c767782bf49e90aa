#pragma once

#include "host/camera/camera_file.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane::host {

class CameraDevice;

// How a delete request ended. `seq` is the number the request was sent
// with; an error means some or all files may remain; `reasons` holds, by
// file id, why a file was not deleted where the camera could tell.
struct DeleteReply {
    quint64 seq = 0;
    std::optional<QString> error;
    QHash<QString, QString> reasons;
};

// Receives a camera's events, always on the main thread.
class CameraDeviceDelegate {
public:
    virtual ~CameraDeviceDelegate() = default;
    // The session opened (no error) or was refused (error text).
    virtual void cameraDidOpenSession(CameraDevice* camera, const std::optional<QString>& error) = 0;
    virtual void cameraDidCloseSession(CameraDevice* camera) = 0;
    // The content catalogue is complete.
    virtual void cameraDidBecomeReadyWithCompleteContentCatalog(CameraDevice* camera) = 0;
    virtual void cameraWasRemoved(CameraDevice* camera) = 0;
    // A delete request ended (or was abandoned and has stopped).
    virtual void cameraDidDeleteFiles(CameraDevice* camera, const DeleteReply& reply) = 0;
    // A catalogue refresh ended; the media-file list is up to date.
    virtual void cameraDidRefreshCatalog(CameraDevice* camera, quint64 seq) = 0;
};

// A camera as the session sees it: a name and a USB serial number, a
// session that can be requested, a content catalogue that fills up, and
// deletion of catalogue files. Every operation returns at once; results
// arrive through the delegate on the main thread.
class CameraDevice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void setDelegate(CameraDeviceDelegate* delegate) { delegate_ = delegate; }
    CameraDeviceDelegate* delegate() const { return delegate_; }

    // Whether the device is a camera (a browser may list other kinds).
    virtual bool isCamera() const { return true; }
    // The device's name; null when it has none.
    virtual QString name() const = 0;
    // The USB serial number (an iPhone's is its UDID without the dash);
    // empty when unknown.
    virtual QString serial() const = 0;
    virtual bool hasOpenSession() const = 0;
    virtual void requestOpenSession() = 0;
    // The reason code of the last refused session ("device_busy" when
    // another program holds the device); empty when none is known.
    virtual QString refusalReason() const { return QString(); }
    // How complete the content catalogue is, 0 to 100.
    virtual int contentCatalogPercentCompleted() const = 0;
    // The media files catalogued so far; nullopt before there is a list.
    virtual std::optional<QList<CameraFile>> mediaFiles() const = 0;
    // Folders that could not be listed, with the reason code for the names
    // they may hold ("catalog_incomplete" when there is no better one).
    virtual QHash<QString, QString> unlistedFolders() const { return {}; }
    // Deletes files of the catalogue; ends with cameraDidDeleteFiles
    // carrying seq.
    virtual void requestDeleteFiles(const QList<CameraFile>& files, quint64 seq) = 0;
    // Asks a running delete to stop before its next file. It still ends
    // with cameraDidDeleteFiles.
    virtual void abandonDelete(quint64 seq) { Q_UNUSED(seq); }
    // Lists again the folders that may hold files of these months (every
    // folder when empty); ends with cameraDidRefreshCatalog carrying seq.
    virtual void requestRefresh(const QStringList& months, quint64 seq) = 0;

private:
    CameraDeviceDelegate* delegate_ = nullptr;
};

}  // namespace corvane::host
