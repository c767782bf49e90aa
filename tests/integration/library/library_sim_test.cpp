/*
 * Runs the library's services (media scan, Photos database extraction, backup, encryption switch)
 * against a simulated phone. Each test makes a SimPhone with a chosen camera roll, sets its knobs
 * where it needs pacing or failures, and blocks in waitFor on a coroutine that works through the
 * phone's runner. The coroutines at the top turn each operation into a plain result: a list of
 * items, an optional path or a list of event texts. Those are compared with the files in the
 * phone's media folder or with the counts the phone was made with.
 */
#include "services/afc_backend.h"
#include "services/backup_service.h"
#include "services/media_scanner.h"
#include "services/photos_db_parser.h"

#include "core/platform/remove_tree.h"
#include "sim_phone.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane;
using corvane::test::SimPhone;

namespace {

// The udid and the cancel check are taken by value, so the coroutine keeps its own copies while it
// is suspended. The runner is only borrowed and must outlive the task.
QCoro::Task<QList<MediaItemPtr>> openAndScan(ProcessRunner* runner, QString udid,
                                             MediaScanner::CancelCheck isCancelled) {
    // The backend is owned by the coroutine's frame and so lives until the scan has finished. The
    // scanner below gets only a raw pointer to it.
    std::unique_ptr<AfcBackend> backend = AfcBackend::create(runner, udid);
    if (!backend)
        throw std::runtime_error("no file access");
    co_await backend->open();
    MediaScanner scanner(backend.get());
    co_return co_await scanner.scan(std::move(isCancelled), {});
}

// Yields the path of the database copied into `work`, or an empty optional when neither layout
// folder on the phone has one.
QCoro::Task<std::optional<QString>> extractFromPhone(ProcessRunner* runner, QString udid, QString work) {
    std::unique_ptr<AfcBackend> backend = AfcBackend::create(runner, udid);
    co_await backend->open();
    // The temporary parser lives to the end of the full expression, the co_await included, so it
    // is still there while the extraction is suspended.
    co_return co_await PhotosDbParser().extractFromDevice(backend.get(), work, nullptr);
}

// Drains one backup into a list of texts, one per event, so that a test can compare whole events
// as strings. A failed event with the message "exit 151" and no percentage becomes "failed exit
// 151". The service is borrowed and must outlive the task.
QCoro::Task<QStringList> runBackup(BackupService* service, QString udid, QString root,
                                   bool cancelOnFirstProgress) {
    QStringList events;
    auto stream = service->backup(udid, root);
    // A range-for cannot await, so the iterator is driven by hand. Both begin() and the increment
    // suspend until the next event is there or the stream ends.
    for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
        const BackupProgress event = *it;
        // Indexed by the numeric value of the phase, so the order here must stay that of
        // BackupPhase, with one name for each phase.
        static const char* names[] = {"starting", "preparing", "receiving", "finished", "failed", "cancelled"};
        QString text = QLatin1String(names[int(event.phase)]);
        if (event.percent)
            text += QLatin1Char(' ') + QString::number(*event.percent);
        // The comparison relies on finished, failed and cancelled being the last phases of the
        // enum. Messages of earlier phases are left out of the text.
        if (event.phase >= BackupPhase::finished && !event.message.isEmpty())
            text += QLatin1Char(' ') + event.message;
        events.append(text);
        // Asked again at each further receiving event that comes in before the tool stops. The
        // loop goes on reading after the cancel, so that the closing event is recorded too.
        if (cancelOnFirstProgress && event.phase == BackupPhase::receiving)
            service->cancel();
    }
    co_return events;
}

// With `stillsOnly` the videos are dropped, and with them the video halves of live photos, which
// are typed as video. The live photos themselves stay.
QSet<QString> keysOf(const QList<MediaItemPtr>& items, bool stillsOnly) {
    QSet<QString> keys;
    for (const MediaItemPtr& item : items)
        if (!stillsOnly || item->type != MediaType::video)
            keys.insert(item->dbKey());
    return keys;
}

}  // namespace

TEST(LibrarySim, ScanCountsAndPairsTheCameraRoll) {
    SimPhone phone({"--folders", "2", "--photos", "20", "--heic", "4", "--videos", "5", "--live", "3"});
    const auto items = corvane::test::waitFor(openAndScan(phone.runner(), phone.udid(), {}), std::chrono::seconds(120));
    // One counter per media type, indexed by the enum's value. The four slots must cover every
    // type a scan can return.
    int counts[4] = {};
    int paired = 0;
    for (const MediaItemPtr& item : items) {
        ++counts[int(item->type)];
        paired += item->isPairedVideo;
    }
    EXPECT_EQ(counts[int(MediaType::photo)], 20);
    // The 5 plain videos plus the video halves of the 3 live photos: a paired video stays an item
    // of its own and is told apart by isPairedVideo.
    EXPECT_EQ(counts[int(MediaType::video)], 8);
    EXPECT_EQ(counts[int(MediaType::livePhoto)], 3);
    EXPECT_EQ(paired, 3);
    // The scan returns its items by path in descending order.
    EXPECT_TRUE(std::is_sorted(items.cbegin(), items.cend(),
                               [](const MediaItemPtr& a, const MediaItemPtr& b) { return a->path > b->path; }));
    for (const MediaItemPtr& item : items) {
        // The item's path carries its own leading slash and counts from the media folder, so the
        // two are joined without a separator.
        const QFileInfo file(phone.media() + item->path);
        EXPECT_TRUE(file.isFile()) << item->path.toStdString();
        EXPECT_EQ(item->size, file.size()) << item->path.toStdString();
        EXPECT_TRUE(item->modified.has_value());
    }
}

// The odd camera roll (dotfiles, hostile names, unknown and mixed-case
// extensions, case duplicates, split live pairs): rules that must hold for
// every item, and a cancelled scan that keeps a sorted part.
TEST(LibrarySim, OddCameraRollKeepsTheRules) {
    SimPhone phone({"--folders", "3", "--photos", "12", "--videos", "3", "--live", "3", "--odd"});
    const auto items = corvane::test::waitFor(openAndScan(phone.runner(), phone.udid(), {}), std::chrono::seconds(120));
    ASSERT_FALSE(items.isEmpty());
    // Filled completely in a first pass, because a live photo may come before or after its video
    // in the list and the pairing check below looks the video up by path.
    QHash<QString, MediaItemPtr> byPath;
    QSet<QString> foldedPaths;
    for (const MediaItemPtr& item : items) {
        byPath.insert(item->path, item);
        EXPECT_FALSE(item->path.contains(QLatin1String("/."))) << item->path.toStdString();
        EXPECT_TRUE(QFileInfo(phone.media() + item->path).isFile()) << item->path.toStdString();
        // Paths are compared in upper case: "IMG_1.JPG" and "IMG_1.jpg" would fold to the same
        // entry, and only one of such a pair may be in the result.
        EXPECT_FALSE(foldedPaths.contains(item->path.toUpper())) << "case duplicate " << item->path.toStdString();
        foldedPaths.insert(item->path.toUpper());
        EXPECT_NE(item->type, MediaType::other);
    }
    // Pairing is checked both ways: each live photo must name a listed, flagged video in its own
    // folder, and each flagged video must be named by some live photo.
    QSet<QString> pairedTargets;
    for (const MediaItemPtr& item : items) {
        if (item->type != MediaType::livePhoto)
            continue;
        ASSERT_TRUE(item->pairedVideo.has_value());
        const auto video = byPath.value(*item->pairedVideo);
        // value() gives a null pointer for a path that is not in the list, so this has to stop the
        // test before the pointer is used.
        ASSERT_TRUE(video) << item->pairedVideo->toStdString();
        EXPECT_TRUE(video->isPairedVideo);
        EXPECT_EQ(video->directory(), item->directory());
        EXPECT_EQ(video->extension(), QStringLiteral(".mov"));
        pairedTargets.insert(video->path);
    }
    for (const MediaItemPtr& item : items) {
        if (item->isPairedVideo) {
            EXPECT_TRUE(pairedTargets.contains(item->path)) << item->path.toStdString();
        }
    }

    // The check answers false for the first two questions (asked is 0, then 1) and true from the
    // third on. Capturing by reference works because waitFor blocks until the scan is over.
    int asked = 0;
    const auto part = corvane::test::waitFor(
        openAndScan(phone.runner(), phone.udid(), [&asked] { return asked++ >= 2; }), std::chrono::seconds(120));
    // A cancelled scan returns what it had so far instead of throwing. It must be a true part of
    // the full result, with no path the full scan did not have.
    EXPECT_LT(part.size(), items.size());
    for (const MediaItemPtr& item : part)
        EXPECT_TRUE(byPath.contains(item->path));
}

// Extracts the database three times, from the current folder layout, from the older one and from a
// phone that has neither, and checks the parsed content against a scan of the same phone.
TEST(LibrarySim, PhotosDatabaseFromThePhoneMatchesItsCameraRoll) {
    SimPhone phone({"--folders", "2", "--photos", "10", "--live", "2", "--videos", "2", "--wal",
                    "--hidden", "1", "--favorite", "2", "--trashed", "1", "--albums", "2"});
    const QString work = phone.scratch(QStringLiteral("PhotosDb"));
    const auto path = corvane::test::waitFor(extractFromPhone(phone.runner(), phone.udid(), work), std::chrono::seconds(120));
    ASSERT_TRUE(path.has_value());
    // Recent changes may sit only in the write-ahead log, so it has to be copied along with the
    // database.
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/Photos.sqlite-wal")));
    const PhotoDatabase db = PhotosDbParser().parse(*path);
    EXPECT_EQ(db.hiddenCount(), 1);
    EXPECT_EQ(std::count_if(db.assets.cbegin(), db.assets.cend(), [](const AssetMeta& m) { return m.favorite; }), 2);
    EXPECT_EQ(db.albums.last().kind, AlbumKind::recentlyDeleted);
    // Every still photo of the camera roll has its asset row under its key.
    const auto items = corvane::test::waitFor(openAndScan(phone.runner(), phone.udid(), {}), std::chrono::seconds(120));
    // Checked in one direction only: the database may know assets that the scan does not list.
    for (const QString& key : keysOf(items, true))
        EXPECT_TRUE(db.assets.contains(key)) << key.toStdString();

    // The older layout folder, and a "-wal" that cannot be read: no side
    // files, the database alone.
    ASSERT_TRUE(QDir().mkpath(phone.media() + QStringLiteral("/Media")));
    // A move, not a copy: the usual folder is gone afterwards, so the extraction has to fall back
    // to the older one.
    ASSERT_TRUE(QDir().rename(phone.media() + QStringLiteral("/PhotoData"),
                              phone.media() + QStringLiteral("/Media/PhotoData")));
    phone.set(QStringLiteral("zero_read"), QStringLiteral("/Media/PhotoData/Photos.sqlite-wal"));
    // The work folder is the one of the first extraction, which left a "-wal" there. The exact
    // listing below thus also shows that old side files are removed and not mixed with the new
    // database.
    const auto second = corvane::test::waitFor(extractFromPhone(phone.runner(), phone.udid(), work), std::chrono::seconds(120));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList{QStringLiteral("Photos.sqlite")});
    EXPECT_NO_THROW(PhotosDbParser().parse(*second));

    // With both layouts gone, a missing database is an empty optional and not an exception.
    corvane::removeTree(phone.media() + QStringLiteral("/Media"));
    EXPECT_FALSE(corvane::test::waitFor(extractFromPhone(phone.runner(), phone.udid(), work), std::chrono::seconds(120)));
}

TEST(LibrarySim, BackupThenReadTheDatabaseOutOfIt) {
    SimPhone phone({"--folders", "1", "--photos", "6", "--live", "1", "--wal", "--albums", "1"});
    phone.set(QStringLiteral("backup_step_ms"), QStringLiteral("1"));
    const QString root = phone.scratch(QStringLiteral("Backups"));
    BackupService service(phone.runner());
    const QStringList events =
        corvane::test::waitFor(runBackup(&service, phone.udid(), root, false), std::chrono::seconds(120));
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first(), QStringLiteral("starting"));
    EXPECT_EQ(events.last(), QStringLiteral("finished 1"));
    EXPECT_TRUE(BackupService::existingBackup(root, phone.udid()));
    EXPECT_FALSE(corvane::test::waitFor(service.isBackupEncrypted(root, phone.udid())));

    const QString work = phone.scratch(QStringLiteral("PhotosDb"));
    const QString backupDir = root + QLatin1Char('/') + phone.udid();
    const QString path = corvane::test::waitFor(PhotosDbParser().extractFromBackup(backupDir, work));
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/Photos.sqlite-wal")));
    // 6 photos and 1 live photo: the two files of a live photo count as one asset.
    EXPECT_EQ(PhotosDbParser().parse(path).assets.size(), 7);

    // One knob per case, the event the backup must end with, and what reading the database out of
    // it must give. An empty `extract` means the backup failed and nothing is read.
    struct Case {
        const char* knob;
        QString lastEvent;
        QString extract;  // "ok" or the error message
    };
    const Case cases[] = {
        {"backup_missing_wal", "finished 1", "ok"},
        {"backup_hostile_rows", "finished 1", "ok"},
        {"backup_encrypted_manifest", "finished 1",
         "Manifest.db unreadable (encrypted backup?): file is not a database"},
        {"backup_error", "failed exit 151", ""},
    };
    for (const Case& c : cases) {
        SimPhone other({"--folders", "1", "--photos", "3", "--wal"});
        other.set(QStringLiteral("backup_step_ms"), QStringLiteral("1"));
        // backup_error takes an error code, the other knobs are switches. The exit status 151
        // expected for it is 256 - 105, the code negated and cut to eight bits.
        other.set(QLatin1String(c.knob), QLatin1String(strcmp(c.knob, "backup_error") == 0 ? "105" : "1"));
        const QString otherRoot = other.scratch(QStringLiteral("Backups"));
        BackupService backups(other.runner());
        const QStringList run =
            corvane::test::waitFor(runBackup(&backups, other.udid(), otherRoot, false), std::chrono::seconds(120));
        EXPECT_EQ(run.last(), c.lastEvent) << c.knob;
        if (c.extract.isEmpty())
            continue;
        const QString otherWork = other.scratch(QStringLiteral("PhotosDb"));
        QString outcome = QStringLiteral("ok");
        // An exception's message takes the place of "ok", so one comparison below serves both the
        // cases that succeed and the one that must fail.
        try {
            const QString db = corvane::test::waitFor(
                PhotosDbParser().extractFromBackup(otherRoot + QLatin1Char('/') + other.udid(), otherWork));
            EXPECT_EQ(PhotosDbParser().parse(db).assets.size(), 3) << c.knob;
            // Folders are listed as well as files: whatever rows the manifest holds, only the
            // database and its side files may end up in the work folder.
            for (const QString& name : QDir(otherWork).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
                EXPECT_TRUE(name.startsWith(QLatin1String("Photos.sqlite"))) << name.toStdString();
        } catch (const PhotosDbException& e) {
            outcome = e.message();
        }
        EXPECT_EQ(outcome, c.extract) << c.knob;
        // Nor may a manifest row cause a file to be written outside the work folder.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/corvane-hostile-backup-row"))) << c.knob;
    }
}

TEST(LibrarySim, CancelledBackupStopsWithAnInterrupt) {
    SimPhone phone({"--folders", "1", "--photos", "30"});
    // A long step, against 1 ms in the other backups, leaves time for the cancel to arrive while
    // files are still being received.
    phone.set(QStringLiteral("backup_step_ms"), QStringLiteral("300"));
    BackupService service(phone.runner());
    const QStringList events = corvane::test::waitFor(
        runBackup(&service, phone.udid(), phone.scratch(QStringLiteral("Backups")), true), std::chrono::seconds(120));
    // The interrupted tool also exits with an error status, yet the stream must end as cancelled
    // and not as failed.
    EXPECT_EQ(events.last(), QStringLiteral("cancelled"));
}

// The calls build on each other: the refused one must leave encryption on, the next switches it
// off, and the last two switch it on and ask for it once more.
TEST(LibrarySim, EncryptionSwitchWithThePasswordOnStandardInput) {
    SimPhone phone({"--folders", "1", "--photos", "1"});
    phone.set(QStringLiteral("encryption"), QStringLiteral("on"));
    phone.set(QStringLiteral("backup_password"), QStringLiteral("long pass 1"));
    BackupService service(phone.runner());
    try {
        corvane::test::waitFor(service.setEncryption(phone.udid(), false, QStringLiteral("wrong")));
        // Reached only when the call did not throw, which would mean that the wrong password was
        // accepted.
        ADD_FAILURE() << "a wrong password switched encryption off";
    } catch (const BackupException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("wrong_password"));
    }
    EXPECT_EQ(phone.get(QStringLiteral("encryption")), QStringLiteral("on"));
    EXPECT_NO_THROW(corvane::test::waitFor(service.setEncryption(phone.udid(), false, QStringLiteral("long pass 1"))));
    EXPECT_EQ(phone.get(QStringLiteral("encryption")), QStringLiteral("off"));
    EXPECT_NO_THROW(corvane::test::waitFor(service.setEncryption(phone.udid(), true, QStringLiteral("long pass 1"))));
    EXPECT_EQ(phone.get(QStringLiteral("encryption")), QStringLiteral("on"));
    // Already on: the state asked for, not a failure.
    EXPECT_NO_THROW(corvane::test::waitFor(service.setEncryption(phone.udid(), true, QStringLiteral("long pass 1"))));
    // The simulated tool records how it was given the password. Standard input keeps it out of the
    // argument list, which other processes can read.
    EXPECT_EQ(phone.get(QStringLiteral("password_form")), QStringLiteral("stdin"));
}
