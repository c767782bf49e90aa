#pragma once

#include "host/camera/camera_store.h"

namespace corvane::host {

// A folder on disk served as a camera's storage: every file in it and its
// subfolders (hidden entries aside), whatever the type. Used for the
// simulated phone, so deletes over the camera path remove real files.
class FolderStore final : public CameraStore {
public:
    explicit FolderStore(QString root);

    std::optional<StoreError> open() override;
    void close() override {}
    bool listFolders(const QString& folder, QStringList& out, StoreError& error) override;
    bool listFiles(const QString& folder, QList<StoreFile>& out, StoreError& error) override;
    bool deleteFile(const QString& folder, const QString& name, StoreError& error) override;
    void forgetCache() override {}

private:
    // The disk path of a camera folder, or empty when it would leave the root.
    QString diskPath(const QString& folder) const;

    QString root_;
};

}  // namespace corvane::host
