// The transfer engine against the simulated phone: real afcclient runs, real
// HEIC conversion, the phone pulled out mid-copy.
#include "services/afc_client_backend.h"
#include "services/binary_locator.h"
#include "services/media_scanner.h"
#include "services/process_runner.h"
#include "services/transfer_service.h"

#include "core/platform/scratch_dir.h"
#include "sim_runner.h"
#include "support/qt_printers.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <random>

using namespace corvane;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeState(const QString& phoneDir, const char* key, const QByteArray& value) {
    QFile file(phoneDir + QLatin1Char('/') + QLatin1String(key));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(value);
}

bool finished(const TransferJob* job) {
    return job->status() == TransferStatus::completed || job->status() == TransferStatus::failed ||
           job->status() == TransferStatus::cancelled;
}

// Every entry under the folder (files, folders, links), relative paths.
QStringList entriesUnder(const QString& root) {
    QStringList all;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(root).relativeFilePath(it.next());
    all.sort();
    return all;
}

// One simulated phone with the tools, a runner and the afcclient backend.
class SimPhone {
public:
    explicit SimPhone(const QStringList& makeArgs) {
        udid = sim.make(makeArgs);
        qputenv("PHONE_SIM_DIR", sim.root().toUtf8());
        locator = std::make_unique<BinaryLocator>(sim.bin());
        runner = std::make_unique<ProcessRunner>(locator.get());
        backend = std::make_shared<AfcClientBackend>(runner.get(), udid);
        service.setBackend(backend);
    }

    QList<MediaItemPtr> scan() {
        MediaScanner scanner(backend.get());
        return test::waitFor(scanner.scan({}, {}), std::chrono::seconds(60));
    }

    // The items the gallery lists: motion videos travel with their photo.
    QList<MediaItemPtr> listable() {
        QList<MediaItemPtr> items;
        for (const MediaItemPtr& item : scan())
            if (!item->isPairedVideo)
                items << item;
        return items;
    }

    TransferJob* run(const QList<MediaItemPtr>& items, const TransferOptions& options) {
        TransferJob* job = service.enqueue(items, options);
        // Sleeps in the event loop (a timed processEvents() loop would spin
        // and take a core from the tools).
        QEventLoop loop;
        QObject::connect(job, &TransferJob::changed, &loop, [&]() {
            if (finished(job))
                loop.quit();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        if (!finished(job))
            loop.exec();
        EXPECT_TRUE(finished(job));
        return job;
    }

    QString phoneFile(const QString& phonePath) const { return sim.media(udid) + phonePath; }

    simtest::SimRoot sim;
    QString udid;
    std::unique_ptr<BinaryLocator> locator;
    std::unique_ptr<ProcessRunner> runner;
    std::shared_ptr<AfcClientBackend> backend;
    TransferService service{nullptr};
};

}  // namespace

TEST(TransferSim, CopiesConvertsAndDatesACameraRoll) {
    SimPhone phone({QStringLiteral("--photos"), QStringLiteral("5"), QStringLiteral("--heic"), QStringLiteral("2"),
                    QStringLiteral("--live"), QStringLiteral("2"), QStringLiteral("--videos"), QStringLiteral("1"),
                    QStringLiteral("--folders"), QStringLiteral("2"), QStringLiteral("--no-db")});
    ASSERT_FALSE(phone.udid.isEmpty());
    QList<MediaItemPtr> items = phone.listable();
    ASSERT_EQ(items.size(), 8);
    // Half the items carry a capture date as the Photos database would add.
    for (qsizetype i = 0; i < items.size(); i += 2)
        items[i]->created = QDateTime(QDate(2020, 1, 1), QTime(8, 0)).addDays(i);

    corvane::ScratchDir dest;
    TransferOptions options;
    options.destination = dest.path();
    options.keepStructure = true;
    options.convertHeic = true;
    TransferJob* job = phone.run(items, options);

    EXPECT_EQ(job->status(), TransferStatus::completed);
    EXPECT_EQ(job->errorCount(), 0);
    EXPECT_EQ(job->doneCount(), 8);
    int converted = 0;
    int videos = 0;
    for (const MediaItemPtr& item : items) {
        const QString relative = item->path.mid(1);
        const QDateTime expectedTime = item->created ? *item->created : *item->modified;
        if (item->isHeic()) {
            const QString jpeg = dest.filePath(relative.section(QLatin1Char('.'), 0, -2) + QStringLiteral(".jpg"));
            EXPECT_TRUE(readAll(jpeg).startsWith("\xFF\xD8\xFF")) << jpeg.toStdString();
            EXPECT_FALSE(QFileInfo::exists(dest.filePath(relative)));
            EXPECT_EQ(QFileInfo(jpeg).lastModified(), expectedTime) << jpeg.toStdString();
            ++converted;
            continue;
        }
        EXPECT_EQ(readAll(dest.filePath(relative)), readAll(phone.phoneFile(item->path))) << relative.toStdString();
        EXPECT_EQ(QFileInfo(dest.filePath(relative)).lastModified(), expectedTime) << relative.toStdString();
        if (item->pairedVideo) {
            const QString video = dest.filePath(item->pairedVideo->mid(1));
            EXPECT_EQ(readAll(video), readAll(phone.phoneFile(*item->pairedVideo)));
            EXPECT_EQ(QFileInfo(video).lastModified(), expectedTime);
            ++videos;
        }
    }
    EXPECT_EQ(converted, 2);
    EXPECT_EQ(videos, 2);
    for (const QString& entry : entriesUnder(dest.path()))
        EXPECT_FALSE(entry.endsWith(QLatin1String(".part"))) << entry.toStdString();

    // A second run skips everything and never makes " (2)" names.
    const QStringList before = entriesUnder(dest.path());
    TransferJob* again = phone.run(items, options);
    EXPECT_EQ(again->skippedCount(), 8);
    EXPECT_EQ(entriesUnder(dest.path()), before);
}

// The phone pulled out at random byte offsets of a transfer with delete-after:
// no partial file under a final name, no ".part" left, every item not fully
// copied carries an error and none of them reaches the delete hook.
TEST(TransferSim, PullingThePhoneAtRandomOffsetsNeverPassesForACopy) {
    SimPhone phone({QStringLiteral("--photos"), QStringLiteral("3"), QStringLiteral("--live"), QStringLiteral("2"),
                    QStringLiteral("--videos"), QStringLiteral("1"), QStringLiteral("--no-db")});
    ASSERT_FALSE(phone.udid.isEmpty());
    const QList<MediaItemPtr> items = phone.listable();
    ASSERT_EQ(items.size(), 6);
    QHash<QString, QByteArray> source;  // phone path → bytes
    qint64 total = 0;
    for (const MediaItemPtr& item : items) {
        for (const QString& path : {item->path, item->pairedVideo.value_or(QString())}) {
            if (path.isEmpty())
                continue;
            source.insert(path, readAll(phone.phoneFile(path)));
            total += source[path].size();
        }
    }
    ASSERT_GT(total, 0);

    QList<MediaItemPtr> handedToDelete;
    phone.service.setOnDeleteAfter([&handedToDelete](QString, QList<MediaItemPtr> list) -> QCoro::Task<std::optional<int>> {
        handedToDelete = list;
        co_return int(list.size());
    });

    const QString phoneDir = phone.sim.phoneDir(phone.udid);
    std::mt19937_64 random(20261216);
    std::uniform_int_distribution<qint64> offsets(0, total);
    const int trials = 120;
    int partial = 0;
    for (int trial = 0; trial < trials; ++trial) {
        const qint64 offset = offsets(random);
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", unplugged after " << offset << " bytes");
        writeState(phoneDir, "attached", "1");
        QFile::remove(phoneDir + QStringLiteral("/bytes"));
        writeState(phoneDir, "unplug_after_bytes", QByteArray::number(offset));
        handedToDelete.clear();

        corvane::ScratchDir dest;
        TransferOptions options;
        options.destination = dest.path();
        options.keepStructure = true;
        options.deleteAfter = true;
        TransferJob* job = phone.run(items, options);
        ASSERT_TRUE(finished(job));
        ASSERT_EQ(job->results().size(), items.size());

        // Every file under a final name is a whole phone file.
        for (const QString& entry : entriesUnder(dest.path())) {
            const QFileInfo info(dest.filePath(entry));
            if (info.isDir())
                continue;
            EXPECT_FALSE(entry.endsWith(QLatin1String(".part"))) << entry.toStdString();
            const QString phonePath = QLatin1Char('/') + entry;
            ASSERT_TRUE(source.contains(phonePath)) << entry.toStdString();
            EXPECT_EQ(readAll(info.filePath()), source[phonePath]) << entry.toStdString();
        }
        // An item without an error was copied whole (with its motion video
        // before it goes to the delete hook); every other item has an error.
        for (qsizetype i = 0; i < items.size(); ++i) {
            const MediaItemPtr& item = items[i];
            const bool photoWhole = readAll(dest.filePath(item->path.mid(1))) == source[item->path];
            const bool videoWhole = !item->pairedVideo ||
                                    readAll(dest.filePath(item->pairedVideo->mid(1))) == source[*item->pairedVideo];
            EXPECT_EQ(!job->results()[i].error.has_value(), photoWhole) << item->path.toStdString();
            if (handedToDelete.contains(item)) {
                EXPECT_TRUE(photoWhole && videoWhole) << item->path.toStdString();
            } else if (photoWhole && videoWhole) {
                ADD_FAILURE() << "copied whole but not handed to the delete hook: " << item->path.toStdString();
            }
        }
        if (job->errorCount() > 0 && job->errorCount() < items.size())
            ++partial;
    }
    // The offsets really landed inside the transfer.
    EXPECT_GT(partial, trials / 4);
}

// The phone's read of a motion video ends half-way without an error: the
// video's listed size catches it, and its photo stays on the phone.
TEST(TransferSim, ASilentlyShortMotionVideoKeepsItsPhotoOnThePhone) {
    SimPhone phone({QStringLiteral("--photos"), QStringLiteral("1"), QStringLiteral("--live"), QStringLiteral("1"),
                    QStringLiteral("--no-db")});
    ASSERT_FALSE(phone.udid.isEmpty());
    const QList<MediaItemPtr> items = phone.listable();
    ASSERT_EQ(items.size(), 2);
    const MediaItemPtr live = items[0]->pairedVideo ? items[0] : items[1];
    const MediaItemPtr still = items[0]->pairedVideo ? items[1] : items[0];
    ASSERT_TRUE(live->pairedVideo);
    const QByteArray video = readAll(phone.phoneFile(*live->pairedVideo));
    ASSERT_GT(video.size(), 1);
    EXPECT_EQ(live->pairedVideoSize, video.size());
    writeState(phone.sim.phoneDir(phone.udid), "short_read", live->pairedVideo->toUtf8());

    QList<MediaItemPtr> handedToDelete;
    phone.service.setOnDeleteAfter([&handedToDelete](QString, QList<MediaItemPtr> list) -> QCoro::Task<std::optional<int>> {
        handedToDelete = list;
        co_return int(list.size());
    });
    corvane::ScratchDir dest;
    TransferOptions options;
    options.destination = dest.path();
    options.keepStructure = false;
    options.deleteAfter = true;
    TransferJob* job = phone.run(items, options);

    EXPECT_EQ(job->status(), TransferStatus::completed);
    EXPECT_EQ(job->errorCount(), 0);
    EXPECT_EQ(handedToDelete, QList<MediaItemPtr>{still});
    // Both photos, no video and no ".part".
    QStringList expected = {live->name, still->name};
    expected.sort();
    EXPECT_EQ(entriesUnder(dest.path()), expected);
}

TEST(TransferSim, HostilePhoneNamesNeverWriteOutsideTheDestination) {
    SimPhone phone({QStringLiteral("--photos"), QStringLiteral("2"), QStringLiteral("--odd"), QStringLiteral("--no-db")});
    ASSERT_FALSE(phone.udid.isEmpty());
    // Names that are legal on the phone's file system but would climb out
    // of a folder if taken as paths here.
    const QString dcim = phone.sim.media(phone.udid) + QStringLiteral("/DCIM");
    for (const QString& path : {QStringLiteral("/100APPLE/..\\..\\..\\escaped.JPG"),
                                QStringLiteral("/x\\..\\..\\up/IMG_0100.JPG"), QStringLiteral("/ /IMG_0101.JPG")}) {
        QDir().mkpath(QFileInfo(dcim + path).absolutePath());
        QFile file(dcim + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hostile");
    }
    const QList<MediaItemPtr> items = phone.listable();
    const auto withBackslash = std::count_if(items.begin(), items.end(), [](const MediaItemPtr& item) {
        return item->path.contains(QLatin1Char('\\'));
    });
    ASSERT_GE(withBackslash, 1);  // the phone really lists it

    for (const bool keepStructure : {true, false}) {
        SCOPED_TRACE(keepStructure ? "keeping folders" : "flat");
        corvane::ScratchDir scratch;
        const QString destination = scratch.filePath(QStringLiteral("a/b"));
        TransferOptions options;
        options.destination = destination;
        options.keepStructure = keepStructure;
        TransferJob* job = phone.run(items, options);
        ASSERT_TRUE(finished(job));

        // Only the destination grew, and nothing in it leads out.
        for (const QString& entry : entriesUnder(scratch.path()))
            EXPECT_TRUE(entry == QLatin1String("a") || entry == QLatin1String("a/b") ||
                        entry.startsWith(QLatin1String("a/b/")))
                << entry.toStdString();
        for (const QString& entry : entriesUnder(destination)) {
            const QFileInfo info(QDir(destination).filePath(entry));
            EXPECT_FALSE(info.isSymLink()) << entry.toStdString();
            EXPECT_TRUE(info.canonicalFilePath().startsWith(QFileInfo(destination).canonicalFilePath() + "/"))
                << entry.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("escaped.JPG"))));
        EXPECT_FALSE(QFileInfo::exists(QDir(destination).filePath(QStringLiteral("../escaped.JPG"))));
        // The names with backslashes failed with an error; the rest copied.
        for (qsizetype i = 0; i < items.size(); ++i) {
            const bool hostile = items[i]->path.contains(QLatin1Char('\\'));
            const bool hostileHere = keepStructure ? hostile : items[i]->name.contains(QLatin1Char('\\'));
            if (hostileHere) {
                EXPECT_TRUE(job->results()[i].error.has_value()) << items[i]->path.toStdString();
            }
        }
    }
}
