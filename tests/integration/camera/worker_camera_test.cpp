/*
 * Exercises the camera classes on temporary folders laid out like a phone's storage. The
 * GphotoCamera tests drive a WorkerCamera over a GphotoStore directly and collect its answers in a
 * Recorder, while the FolderCamera tests go through a PtpSession and read one result per delete
 * request. Answers arrive through callbacks after the request has returned, so each step sends a
 * request, spins until its answer is in and only then looks at the listing and the disk.
 */
#include "core/platform/scratch_dir.h"
#include "host/camera/camera_worker.h"
#include "host/camera/folder_browser.h"
#include "host/camera/gphoto_store.h"
#include "host/camera/worker_camera.h"
#include "host/ptp_session.h"
#include "support/spin_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace corvane::host;

namespace {

// The result must be checked: false means the condition was not met within the limit, and reading
// an answer after that would access an empty optional.
bool waitFor(const std::function<bool()>& done, int ms = 15000) {
    return corvane::test::spinUntil(done, ms);
}

// Every file gets the same four bytes, which is why a request further down can ask for size 4.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("data");
}

// Keeps the latest answer of each kind. A test that waits for a second answer of the same kind has
// to reset the field first.
struct Recorder : CameraDeviceDelegate {
    // The outer optional tells whether the callback has come, the inner one holds its error. An
    // empty outer value means still waiting, and a set outer value with an empty inner one means
    // success.
    std::optional<std::optional<QString>> opened;
    bool ready = false;
    std::optional<std::optional<QString>> deleted;
    // Keyed by the file's id, not its name, and replaced as a whole by each delete reply.
    QHash<QString, QString> reasons;
    void cameraDidOpenSession(CameraDevice*, const std::optional<QString>& e) override { opened = e; }
    void cameraDidCloseSession(CameraDevice*) override {}
    void cameraDidBecomeReadyWithCompleteContentCatalog(CameraDevice*) override { ready = true; }
    void cameraWasRemoved(CameraDevice*) override {}
    void cameraDidDeleteFiles(CameraDevice*, const DeleteReply& r) override {
        deleted = r.error;
        reasons = r.reasons;
    }
    void cameraDidRefreshCatalog(CameraDevice*, quint64) override {}
};

// A camera without a listing gives an empty list here, the same as one with no files. Sorting
// keeps the comparisons independent of the listing order.
QStringList sortedNames(const std::optional<QList<CameraFile>>& files) {
    QStringList out;
    for (const CameraFile& f : files.value_or(QList<CameraFile>()))
        out.append(f.name);
    out.sort();
    return out;
}

// Gives a default CameraFile when the name is not listed, so callers ask only for names they have
// just seen in the listing.
CameraFile byName(const WorkerCamera& camera, const QString& name) {
    for (const CameraFile& f : camera.mediaFiles().value_or(QList<CameraFile>()))
        if (f.name == name)
            return f;
    return {};
}

}  // namespace

// The real libgphoto2 code path, over its "Directory Browse" driver on a
// temporary folder (that driver lists JPG/MOV/PNG but not HEIC).
TEST(GphotoCamera, ListsDeletesAndConfirmsByListingAgain) {
    corvane::ScratchDir root;
    const QString r = root.path();
    touch(r + "/store_00010001/202403__/IMG_0001.JPG");
    touch(r + "/store_00010001/202403__/IMG_0002.MOV");
    touch(r + "/store_00010001/202404__/IMG_0003.PNG");
    touch(r + "/DCIM/100APPLE/IMG_0004.JPG");

    auto worker = std::make_shared<CameraWorker>();
    WorkerCamera camera("Directory Browse", "", std::make_shared<GphotoStore>("Directory Browse", "disk:" + r), worker);
    Recorder rec;
    // Set before the open request so that no answer can come while there is nobody to record it.
    camera.setDelegate(&rec);
    camera.requestOpenSession();
    ASSERT_TRUE(waitFor([&] { return rec.opened.has_value(); }));
    ASSERT_EQ(*rec.opened, std::nullopt) << rec.opened->value_or("").toStdString();
    // An open session does not yet mean a complete listing. The file names are compared only after
    // this second signal.
    ASSERT_TRUE(waitFor([&] { return rec.ready; }));
    EXPECT_EQ(camera.contentCatalogPercentCompleted(), 100);
    EXPECT_EQ(sortedNames(camera.mediaFiles()), (QStringList{"IMG_0001.JPG", "IMG_0002.MOV", "IMG_0003.PNG", "IMG_0004.JPG"}));

    // A clean delete of two files.
    camera.requestDeleteFiles({byName(camera, "IMG_0001.JPG"), byName(camera, "IMG_0003.PNG")}, 1);
    ASSERT_TRUE(waitFor([&] { return rec.deleted.has_value(); }));
    EXPECT_EQ(*rec.deleted, std::nullopt);
    EXPECT_FALSE(QFile::exists(r + "/store_00010001/202403__/IMG_0001.JPG"));
    EXPECT_FALSE(QFile::exists(r + "/store_00010001/202404__/IMG_0003.PNG"));
    EXPECT_EQ(sortedNames(camera.mediaFiles()), (QStringList{"IMG_0002.MOV", "IMG_0004.JPG"}));

    // The driver refuses a delete (the file vanished behind its back): the
    // delete ends with an error and the listing decides what is left.
    const CameraFile mov = byName(camera, "IMG_0002.MOV");
    // Both entries are taken while the camera still lists them, because the request needs the
    // CameraFile and the listing is empty by the end.
    const CameraFile jpg = byName(camera, "IMG_0004.JPG");
    ASSERT_TRUE(QFile::remove(r + "/store_00010001/202403__/IMG_0002.MOV"));
    // Without the reset the wait below would return at once with the answer to the first delete.
    rec.deleted.reset();
    camera.requestDeleteFiles({mov, jpg}, 2);
    ASSERT_TRUE(waitFor([&] { return rec.deleted.has_value(); }));
    ASSERT_TRUE(rec.deleted->has_value());
    EXPECT_TRUE(rec.deleted->value().contains("IMG_0002.MOV"));
    // Only the MOV has a reason, so one refusal does not stop the JPG in the same request from
    // being deleted.
    EXPECT_EQ(rec.reasons, (QHash<QString, QString>{{mov.id, "delete_refused"}}));
    // The MOV is missing here although its delete was refused: it had already gone from the disk,
    // and the new listing no longer finds it.
    EXPECT_TRUE(sortedNames(camera.mediaFiles()).isEmpty());
}

TEST(GphotoCamera, SessionIsRefusedWithoutAUsableStorage) {
    // A missing folder; a phone that shows only its placeholder storage (as
    // a locked or untrusted iPhone does); a storage with nothing in it.
    struct Case {
        const char* name;
        QStringList files;
        // A part of the expected error text, looked for with contains, so the rest of the message
        // is free to change.
        const char* reason;
    };
    const Case cases[] = {
        {"absent", {}, "could not list the storage"},
        {"placeholder", {"store_feedface/IMG_0001.JPG"}, "no usable storage"},
        {"no folders", {"IMG_0001.JPG"}, "no usable storage"},
    };
    for (const Case& c : cases) {
        corvane::ScratchDir root;
        for (const QString& f : c.files)
            touch(root.path() + "/" + f);
        // The case name selects the path: "absent" points at a subfolder that is never created,
        // the others at the prepared root.
        const QString path = QByteArray(c.name) == "absent" ? root.path() + "/absent" : root.path();
        auto worker = std::make_shared<CameraWorker>();
        WorkerCamera camera("Directory Browse", "", std::make_shared<GphotoStore>("Directory Browse", "disk:" + path),
                            worker);
        Recorder rec;
        camera.setDelegate(&rec);
        camera.requestOpenSession();
        ASSERT_TRUE(waitFor([&] { return rec.opened.has_value(); })) << c.name;
        // A refusal still has to call the delegate, with an error inside. Silence would fail the
        // wait above instead.
        EXPECT_TRUE(rec.opened->has_value()) << c.name;
        EXPECT_TRUE(rec.opened->value_or(QString()).contains(QString::fromLatin1(c.reason))) << c.name;
        EXPECT_FALSE(camera.hasOpenSession()) << c.name;
    }
}

// Turns the callback into a return value. An empty result means that no answer came in time, while
// a delete that failed still returns a PtpJobResult.
std::optional<PtpJobResult> removeOn(PtpSession& session, const QString& udid, const QList<PtpRequest>& files) {
    std::optional<PtpJobResult> result;
    session.deleteFiles(udid, files, [&](const PtpJobResult& r) { result = r; });
    if (!waitFor([&] { return result.has_value(); }))
        return std::nullopt;
    return result;
}

// The folder camera serves every file type, so a session over it deletes
// HEIC and AAE files of the simulated phone by name.
TEST(FolderCamera, SessionDeletesByNameThroughTheWholePath) {
    corvane::ScratchDir root;
    const QString r = root.path();
    touch(r + "/DCIM/100APPLE/IMG_0001.JPG");
    touch(r + "/DCIM/100APPLE/IMG_0001.AAE");
    touch(r + "/DCIM/100APPLE/IMG_0002.MOV");
    touch(r + "/DCIM/101APPLE/IMG_0003.HEIC");
    touch(r + "/DCIM/.hidden/IMG_0009.HEIC");

    // The session gets a function that makes the browser, not a browser. The path is captured by
    // value, so the function does not depend on the local variable.
    PtpSession session([r]() { return std::make_unique<FolderBrowser>(QList<FolderCamera>{{"PHONE1", r}}); });
    session.start();
    ASSERT_TRUE(waitFor([&] { return session.catalogReady("PHONE1"); }));
    EXPECT_EQ(session.catalogSource("PHONE1"), QStringLiteral("callback"));
    // Five files exist but four count, because the one under .hidden is left out of the catalogue.
    EXPECT_EQ(session.catalogStatus("PHONE1").value("files"), QVariant(4));

    // Each request is name, month and size, where "" and -1 leave the month and size open.
    // img_0001.heic finds IMG_0001.JPG by its stem, the AAE beside it is asked for by its own
    // name, and IMG_0404 matches nothing.
    const auto result = removeOn(session, "PHONE1",
                                 {{"img_0001.heic", "", -1}, {"IMG_0001.AAE", "", -1}, {"IMG_0003.HEIC", "", -1},
                                  {"IMG_0404.HEIC", "", -1}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->deleted, (QStringList{"IMG_0001.HEIC", "IMG_0001.AAE", "IMG_0003.HEIC"}));
    EXPECT_EQ(result->notDeleted, (QList<PtpNotDeleted>{{"IMG_0404.HEIC", "not_found"}}));
    EXPECT_FALSE(QFile::exists(r + "/DCIM/100APPLE/IMG_0001.JPG"));
    EXPECT_FALSE(QFile::exists(r + "/DCIM/100APPLE/IMG_0001.AAE"));
    EXPECT_FALSE(QFile::exists(r + "/DCIM/101APPLE/IMG_0003.HEIC"));
    EXPECT_TRUE(QFile::exists(r + "/DCIM/100APPLE/IMG_0002.MOV"));
    EXPECT_TRUE(QFile::exists(r + "/DCIM/.hidden/IMG_0009.HEIC"));

    // A photo taken after the catalogue was built.
    touch(r + "/DCIM/101APPLE/IMG_0004.HEIC");
    // The first catalogue cannot hold this file, so the delete succeeds only if the session takes
    // in files that appeared later.
    const auto later = removeOn(session, "PHONE1", {{"IMG_0004.HEIC", "", -1}});
    ASSERT_TRUE(later);
    EXPECT_EQ(later->deleted, QStringList{"IMG_0004.HEIC"});
    EXPECT_FALSE(QFile::exists(r + "/DCIM/101APPLE/IMG_0004.HEIC"));
}

// Two simulated phones with the same names, one of them holding the same
// name in two month folders.
TEST(FolderCamera, TwoPhonesWithTheSameNamesAreKeptApart) {
    corvane::ScratchDir a;
    corvane::ScratchDir b;
    for (const QString& root : {a.path(), b.path()}) {
        touch(root + "/store_00010001/202403__/IMG_0001.HEIC");
        touch(root + "/store_00010001/202404__/IMG_0001.HEIC");
    }
    // The ids are given with a hyphen, but the wait below asks for them without it. The session
    // has to treat both spellings as the same phone.
    const QList<FolderCamera> folders{{"00008030-00000000000000AA", a.path()}, {"00008030-00000000000000BB", b.path()}};
    PtpSession session([folders]() { return std::make_unique<FolderBrowser>(folders); });
    session.start();
    ASSERT_TRUE(waitFor([&] { return session.catalogReady("0000803000000000000000AA") && session.catalogReady("0000803000000000000000BB"); }));

    // Month 202404 leaves one of B's two files, and size 4 agrees with the bytes that touch wrote.
    // The three other files of that name, one on B and two on A, must survive.
    const auto onB = removeOn(session, "00008030-00000000000000BB", {{"IMG_0001.HEIC", "202404", 4}});
    ASSERT_TRUE(onB);
    EXPECT_EQ(onB->deleted, QStringList{"IMG_0001.HEIC"});
    EXPECT_FALSE(QFile::exists(b.path() + "/store_00010001/202404__/IMG_0001.HEIC"));
    EXPECT_TRUE(QFile::exists(b.path() + "/store_00010001/202403__/IMG_0001.HEIC"));
    EXPECT_TRUE(QFile::exists(a.path() + "/store_00010001/202403__/IMG_0001.HEIC"));
    EXPECT_TRUE(QFile::exists(a.path() + "/store_00010001/202404__/IMG_0001.HEIC"));

    // Without a month the name fits two files on A: neither goes.
    const auto onA = removeOn(session, "00008030-00000000000000AA", {{"IMG_0001.HEIC", "", -1}});
    ASSERT_TRUE(onA);
    // The ambiguity is reported as the error of the whole job, not as an entry in notDeleted.
    EXPECT_EQ(onA->error, QStringLiteral("ambiguous"));
    EXPECT_TRUE(QFile::exists(a.path() + "/store_00010001/202403__/IMG_0001.HEIC"));
    EXPECT_TRUE(QFile::exists(a.path() + "/store_00010001/202404__/IMG_0001.HEIC"));
}
