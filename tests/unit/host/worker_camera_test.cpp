/*
 * Runs WorkerCamera and its CameraWorker over an in-memory store and checks that what the camera
 * reports agrees with what the store holds. Each test keeps a shared pointer to the store, scripts
 * its answers, sends a request and waits in waitFor() for the reply. The first test goes through a
 * PtpSession, fed by a browser with a single device; the other two talk to the camera directly and
 * record its delegate calls. Script changes made once the camera is running are done under the
 * store's mutex.
 */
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

// Callers wrap this in ASSERT_TRUE, so a reply that does not come ends the test before it reads an
// empty result.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    return corvane::test::spinUntil(done, ms);
}

// An in-memory store that behaves like a device behind a driver that
// reports success for deletes the device refused; it can also refuse the
// session, as a locked phone does.
class ScriptedStore final : public CameraStore {
public:
    // Guards the script below. The tests set it up without the lock only before the first request;
    // later changes must take it.
    std::mutex lock;
    // Keys keep their leading slash, as in "/202403__"; listFolders() strips it, while listFiles()
    // and deleteFile() look up the full path.
    QMap<QString, QStringList> files;  // folder -> names
    QSet<QString> refuse;              // names the device keeps
    // Checked before refuse, so a name in both sets gives the unplugged error. The file itself
    // stays in its folder.
    QSet<QString> gone;                // deleting these finds the device unplugged
    QMap<QString, QString> failing;    // folder -> reason its listing fails with
    bool locked = false;

    std::optional<StoreError> open() override {
        std::lock_guard g(lock);
        if (locked)
            return StoreError{QStringLiteral("no usable storage: the phone is locked"), QString()};
        return std::nullopt;
    }
    void close() override {}
    bool listFolders(const QString& folder, QStringList& out, StoreError&) override {
        std::lock_guard g(lock);
        out.clear();
        // Only the root has subfolders: "/202403__" is returned as "202403__". Any other folder
        // succeeds with an empty list, so a walk down the tree ends after one level.
        if (folder == QStringLiteral("/"))
            for (const QString& f : files.keys())
                out.append(f.mid(1));
        return true;
    }
    bool listFiles(const QString& folder, QList<StoreFile>& out, StoreError& error) override {
        std::lock_guard g(lock);
        // Tested before out is cleared, so a failed listing leaves the caller's list as it was.
        if (failing.contains(folder)) {
            error = StoreError{QStringLiteral("stalled"), failing.value(folder)};
            return false;
        }
        out.clear();
        // The fixed date gives the month 202405, which no month folder in these tests has, so a
        // month taken from the date can be told from one taken from a folder name.
        for (const QString& name : files.value(folder))
            out.append(StoreFile{name, 10, QDateTime(QDate(2024, 5, 17), QTime(12, 0))});
        return true;
    }
    bool deleteFile(const QString& folder, const QString& name, StoreError& error) override {
        std::lock_guard g(lock);
        if (gone.contains(name)) {
            error = StoreError{QStringLiteral("unplugged"), QStringLiteral("device_disconnected")};
            return false;
        }
        // A refused name stays listed although the call returns true, so only a listing made after
        // the delete can show the refusal.
        if (!refuse.contains(name))
            files[folder].removeAll(name);
        return true;  // whatever the device said
    }
    void forgetCache() override {}
};

class OneCameraBrowser final : public DeviceBrowser {
public:
    // The browser becomes the camera's parent and deletes it, so the camera must come from new and
    // have no other owner.
    explicit OneCameraBrowser(CameraDevice* camera) : camera_(camera) { camera_->setParent(this); }
    void start() override {
        // Queued, so the delegate hears of the device from the event loop after start() has
        // returned. The delegate is looked up at that moment, and the call is dropped if the
        // browser is gone by then.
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
    auto* camera = new WorkerCamera("phone", "SERIAL1", store, worker);
    // The factory hands over one existing camera, so it suits a single call: a second browser
    // would take the camera from the first.
    PtpSession session([camera]() { return std::make_unique<OneCameraBrowser>(camera); });
    session.start();
    ASSERT_TRUE(waitFor([&] { return session.catalogReady(); }));
    EXPECT_EQ(session.catalogStatus().value("files"), QVariant(3));

    std::optional<PtpJobResult> result;
    const auto remove = [&](const QStringList& names) {
        // Clears the previous answer; otherwise the wait below would end at once on the old
        // result.
        result.reset();
        QList<PtpRequest> files;
        for (const QString& n : names)
            files.append(PtpRequest{n, QString(), -1});
        // The id has a dash that the camera's serial "SERIAL1" lacks; the session has to match the
        // two for the job to reach this phone.
        session.deleteFiles("SERIAL-1", files, [&](const PtpJobResult& r) { result = r; });
        return waitFor([&] { return result.has_value(); });
    };
    ASSERT_TRUE(remove({"IMG_0001.HEIC", "IMG_0002.HEIC", "IMG_0003.HEIC"}));
    EXPECT_EQ(result->deleted, (QStringList{"IMG_0001.HEIC", "IMG_0003.HEIC"}));
    EXPECT_EQ(result->notDeleted, (QList<PtpNotDeleted>{{"IMG_0002.HEIC", "delete_refused"}}));
    // Three files less the two that really went; counting the reported successes would give 0.
    EXPECT_EQ(session.catalogStatus().value("files"), QVariant(1));

    // Only refused files left: nothing went, and the reason says so.
    ASSERT_TRUE(remove({"IMG_0002.HEIC"}));
    EXPECT_TRUE(result->deleted.isEmpty());
    EXPECT_EQ(result->error, QStringLiteral("delete_refused"));

    // A device that goes in the middle of a batch: the rest is not tried.
    {
        // The lock is held for this block only: the store's methods need it, so waiting for the
        // next job while holding it would block them. Both changes share one lock, so no listing
        // sees the new files without the scripted unplugging.
        std::lock_guard g(store->lock);
        store->files["/202404__"] = QStringList{"IMG_0004.HEIC", "IMG_0005.HEIC"};
        store->gone = {"IMG_0004.HEIC"};
    }
    ASSERT_TRUE(remove({"IMG_0004.HEIC", "IMG_0005.HEIC"}));
    EXPECT_EQ(result->error, QStringLiteral("device_disconnected"));
    // IMG_0005 is not in gone, so the store would have deleted it if asked. Its reason can only be
    // carried over from the failure of IMG_0004.
    EXPECT_EQ(result->notDeleted,
              (QList<PtpNotDeleted>{{"IMG_0004.HEIC", "device_disconnected"}, {"IMG_0005.HEIC", "device_disconnected"}}));
}

TEST(WorkerCamera, RefusedSessionKeepsTheSessionClosedUntilTheStoreOpens) {
    auto store = std::make_shared<ScriptedStore>();
    store->locked = true;
    auto worker = std::make_shared<CameraWorker>();
    WorkerCamera camera("phone", "SERIAL1", store, worker);
    struct Rec : CameraDeviceDelegate {
        // One entry per answer to an open request: empty for success, the error text for a
        // refusal.
        std::vector<std::optional<QString>> opens;
        bool ready = false;
        void cameraDidOpenSession(CameraDevice*, const std::optional<QString>& e) override { opens.push_back(e); }
        void cameraDidCloseSession(CameraDevice*) override {}
        void cameraDidBecomeReadyWithCompleteContentCatalog(CameraDevice*) override { ready = true; }
        void cameraWasRemoved(CameraDevice*) override {}
        void cameraDidDeleteFiles(CameraDevice*, const DeleteReply&) override {}
        void cameraDidRefreshCatalog(CameraDevice*, quint64) override {}
    } rec;
    camera.setDelegate(&rec);
    camera.requestOpenSession();
    ASSERT_TRUE(waitFor([&] { return rec.opens.size() == 1; }));
    EXPECT_TRUE(rec.opens[0].has_value());
    EXPECT_FALSE(camera.hasOpenSession());
    // No value means the catalogue is not known, which differs from the empty list expected after
    // the store opens.
    EXPECT_FALSE(camera.mediaFiles().has_value());

    {
        std::lock_guard g(store->lock);
        store->locked = false;
    }
    camera.requestOpenSession();
    ASSERT_TRUE(waitFor([&] { return rec.ready; }));
    // One refusal and one success: each request is answered exactly once, and the camera does not
    // retry by itself.
    EXPECT_EQ(rec.opens.size(), 2u);
    EXPECT_FALSE(rec.opens[1].has_value());
    EXPECT_TRUE(camera.hasOpenSession());
    EXPECT_EQ(camera.mediaFiles()->size(), 0);
}

// A file's month is its month folder's, else that of its capture date; a
// folder that fails to list is remembered with its reason.
TEST(WorkerCamera, CatalogueKnowsMonthsSizesAndFoldersItCouldNotList) {
    auto store = std::make_shared<ScriptedStore>();
    // One folder for each case: a month in the name, a name without a month, and a folder whose
    // listing fails.
    store->files = {{"/202403__", {"IMG_0001.HEIC"}}, {"/100APPLE", {"IMG_0002.HEIC"}}, {"/202402__", {"X.JPG"}}};
    store->failing = {{"/202402__", "timeout"}};
    auto worker = std::make_shared<CameraWorker>();
    WorkerCamera camera("phone", "SERIAL1", store, worker);
    struct Rec : CameraDeviceDelegate {
        bool ready = false;
        void cameraDidOpenSession(CameraDevice*, const std::optional<QString>&) override {}
        void cameraDidCloseSession(CameraDevice*) override {}
        void cameraDidBecomeReadyWithCompleteContentCatalog(CameraDevice*) override { ready = true; }
        void cameraWasRemoved(CameraDevice*) override {}
        void cameraDidDeleteFiles(CameraDevice*, const DeleteReply&) override {}
        void cameraDidRefreshCatalog(CameraDevice*, quint64) override {}
    } rec;
    camera.setDelegate(&rec);
    camera.requestOpenSession();
    ASSERT_TRUE(waitFor([&] { return rec.ready; }));
    QMap<QString, QString> months;
    // A missing catalogue becomes an empty list here, so it shows up as a failed comparison of
    // months below.
    const QList<CameraFile> files = camera.mediaFiles().value_or(QList<CameraFile>());
    for (const CameraFile& f : files) {
        months.insert(f.name, f.month);
        EXPECT_EQ(f.size, 10);
    }
    // IMG_0002 gets 202405 from its date of 17 May 2024. X.JPG is absent because its folder
    // failed, yet the catalogue still became ready with the rest.
    EXPECT_EQ(months, (QMap<QString, QString>{{"IMG_0001.HEIC", "202403"}, {"IMG_0002.HEIC", "202405"}}));
    EXPECT_EQ(camera.unlistedFolders(), (QHash<QString, QString>{{"/202402__", "timeout"}}));
}
