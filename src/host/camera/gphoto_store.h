#pragma once

#include "host/camera/camera_store.h"

typedef struct _Camera Camera;
typedef struct _GPContext GPContext;

namespace corvane::host {

// One camera through libgphoto2, named by its model and port ("usb:001,013";
// "disk:/some/folder" with the "Directory Browse" model). Used only on the
// camera worker thread.
class GphotoStore final : public CameraStore {
public:
    GphotoStore(QString model, QString port);
    ~GphotoStore() override;

    std::optional<StoreError> open() override;
    void close() override;
    bool listFolders(const QString& folder, QStringList& out, StoreError& error) override;
    bool listFiles(const QString& folder, QList<StoreFile>& out, StoreError& error) override;
    bool deleteFile(const QString& folder, const QString& name, StoreError& error) override;
    void forgetCache() override;
    // The driver keeps its own catalogue per session: a fresh listing needs
    // a new session.
    void refresh() override;

    // The error for a libgphoto2 result code, with the driver's last message.
    StoreError describe(int code);
    // The reason code of a libgphoto2 result code; empty when it has none.
    static QString reasonOf(int code);

private:
    // Opens the session again when a refresh could not (the next call after
    // the phone was locked or busy for a moment); false with the error.
    bool ensureOpen(StoreError& error);

    QString model_;
    QString port_;
    GPContext* context_ = nullptr;
    Camera* camera_ = nullptr;
    QString lastMessage_;
};

}  // namespace corvane::host
