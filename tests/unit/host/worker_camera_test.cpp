#include "host/camera/camera_store.h"
#include "host/camera/camera_worker.h"
#include "host/camera/worker_camera.h"
#include "host/ptp_session.h"
#include "support/spin_until.h"

#include <QCoreApplication>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

using namespace corvane::host;

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    return corvane::test::spinUntil(done, ms);
}

// An in-memory store that behaves like a device behind a driver that
// reports success for deletes the device refused; it can also refuse the
// session, as a locked phone does.
class ScriptedStore final : public CameraStore {
public:
    std::mutex lock;
    QMap<QString, QStringList> files;  // folder -> names
    QSet<QString> refuse;              // names the device keeps
    bool locked = false;

    std::optional<QString> open() override {
        std::lock_guard g(lock);
        if (locked)
            return QStringLiteral("no usable storage: the phone is locked");
        return std::nullopt;
    }
    void close() override {}
    bool listFolders(const QString& folder, QStringList& out, QString&) override {
        std::lock_guard g(lock);
        out.clear();
        if (folder == QStringLiteral("/"))
            for (const QString& f : files.keys())
                out.append(f.mid(1));
        return true;
    }
    bool listFiles(const QString& folder, QStringList& out, QString&) override {
        std::lock_guard g(lock);
        out = files.value(folder);
        return true;
    }
    bool deleteFile(const QString& folder, const QString& name, QString&) override {
        std::lock_guard g(lock);
        if (!refuse.contains(name))
            files[folder].removeAll(name);
        return true;  // whatever the device said
    }
    void forgetCache() override {}
};

class OneCameraBrowser final : public DeviceBrowser {
public:
    explicit OneCameraBrowser(CameraDevice* camera) : camera_(camera) { camera_->setParent(this); }
    void start() override {
        QMetaObject::invokeMethod(
            this, [this]() { if (delegate()) delegate()->browserDidAddDevice(this, camera_); }, Qt::QueuedConnection);
    }
    QList<CameraDevice*> devices() const override { return {camera_}; }

private:
    CameraDevice* camera_;
};

}  // namespace

TEST(WorkerCamera, AFileStillListedAfterASuccessfulDeleteIsNotReportedDeleted) {
    auto store = std::make_shared<ScriptedStore>();
    store->files = {{"/202403__", {"IMG_0001.HEIC", "IMG_0002.HEIC"}}, {"/202404__", {"IMG_0003.HEIC"}}};
    store->refuse = {"IMG_0002.HEIC"};
    auto worker = std::make_shared<CameraWorker>();
    auto* camera = new WorkerCamera("phone", store, worker);
    PtpSession session([camera]() { return std::make_unique<OneCameraBrowser>(camera); });
    session.start();
    ASSERT_TRUE(waitFor([&] { return session.catalogReady(); }));
    EXPECT_EQ(session.catalogStatus().value("files"), QVariant(3));

    std::optional<QStringList> deleted;
    std::optional<QString> error;
    session.deleteNames({"IMG_0001.HEIC", "IMG_0002.HEIC", "IMG_0003.HEIC"},
                        [&](const QStringList& d, const std::optional<QString>& e) {
                            deleted = d;
                            error = e;
                        });
    ASSERT_TRUE(waitFor([&] { return deleted.has_value(); }));
    EXPECT_EQ(*deleted, (QStringList{"IMG_0001.HEIC", "IMG_0003.HEIC"}));
    EXPECT_EQ(session.catalogStatus().value("files"), QVariant(1));

    // Only refused files left: nothing went, and the reason says so.
    deleted.reset();
    session.deleteNames({"IMG_0002.HEIC"}, [&](const QStringList& d, const std::optional<QString>& e) {
        deleted = d;
        error = e;
    });
    ASSERT_TRUE(waitFor([&] { return deleted.has_value(); }));
    EXPECT_TRUE(deleted->isEmpty());
    EXPECT_EQ(error, QStringLiteral("delete_refused"));
}

TEST(WorkerCamera, RefusedSessionKeepsTheSessionClosedUntilTheStoreOpens) {
    auto store = std::make_shared<ScriptedStore>();
    store->locked = true;
    auto worker = std::make_shared<CameraWorker>();
    WorkerCamera camera("phone", store, worker);
    struct Rec : CameraDeviceDelegate {
        std::vector<std::optional<QString>> opens;
        bool ready = false;
        void cameraDidOpenSession(CameraDevice*, const std::optional<QString>& e) override { opens.push_back(e); }
        void cameraDidCloseSession(CameraDevice*) override {}
        void cameraDidBecomeReadyWithCompleteContentCatalog(CameraDevice*) override { ready = true; }
        void cameraWasRemoved(CameraDevice*) override {}
        void cameraDidDeleteFiles(CameraDevice*, const std::optional<QString>&) override {}
    } rec;
    camera.setDelegate(&rec);
    camera.requestOpenSession();
    ASSERT_TRUE(waitFor([&] { return rec.opens.size() == 1; }));
    EXPECT_TRUE(rec.opens[0].has_value());
    EXPECT_FALSE(camera.hasOpenSession());
    EXPECT_FALSE(camera.mediaFiles().has_value());

    {
        std::lock_guard g(store->lock);
        store->locked = false;
    }
    camera.requestOpenSession();
    ASSERT_TRUE(waitFor([&] { return rec.ready; }));
    EXPECT_EQ(rec.opens.size(), 2u);
    EXPECT_FALSE(rec.opens[1].has_value());
    EXPECT_TRUE(camera.hasOpenSession());
    EXPECT_EQ(camera.mediaFiles()->size(), 0);
}
