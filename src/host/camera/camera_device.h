#pragma once

#include "host/camera/camera_file.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace corvane::host {

class CameraDevice;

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
    // A delete request ended; an error means some or all files may remain.
    virtual void cameraDidDeleteFiles(CameraDevice* camera, const std::optional<QString>& error) = 0;
};

// A camera as the session sees it: a name, a session that can be requested,
// a content catalogue that fills up, and deletion of catalogue files. Every
// operation returns at once; results arrive through the delegate on the
// main thread.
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
    virtual bool hasOpenSession() const = 0;
    virtual void requestOpenSession() = 0;
    // How complete the content catalogue is, 0 to 100.
    virtual int contentCatalogPercentCompleted() const = 0;
    // The media files catalogued so far; nullopt before there is a list.
    virtual std::optional<QList<CameraFile>> mediaFiles() const = 0;
    // Deletes files of the catalogue; ends with cameraDidDeleteFiles.
    virtual void requestDeleteFiles(const QList<CameraFile>& files) = 0;

private:
    CameraDeviceDelegate* delegate_ = nullptr;
};

}  // namespace corvane::host
