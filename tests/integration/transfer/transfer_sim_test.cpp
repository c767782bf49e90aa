// The transfer engine against the simulated phone: real afcclient runs, real
// HEIC conversion, the phone pulled out mid-copy.
#include "test_paths.h"
#include "services/afc_client_backend.h"
#include "services/binary_locator.h"
#include "services/media_scanner.h"
#include "services/process_runner.h"
#include "services/transfer_service.h"

#include "core/async/virtual_clock.h"
#include "core/platform/scratch_dir.h"

#include "sim_runner.h"
#include "support/qt_printers.h"
#include "support/scoped_env.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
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
           job->status() == TransferStatus::cancelled || job->status() == TransferStatus::interrupted;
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

    // Turns to another phone of the same simulator (made with `sim.make`).
    void use(const QString& other) {
        udid = other;
        backend = std::make_shared<AfcClientBackend>(runner.get(), udid);
        service.setBackend(backend);
    }

    void knob(const char* key, const QByteArray& value) { writeState(sim.phoneDir(udid), key, value); }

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
// copied (its motion video included) carries an error and none of them
// reaches the delete hook.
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
            EXPECT_EQ(!job->results()[i].error.has_value(), photoWhole && videoWhole) << item->path.toStdString();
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
// video's listed size catches it, its photo fails and stays on the phone.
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
    EXPECT_EQ(job->errorCount(), 1);
    EXPECT_EQ(job->results()[items.indexOf(live)].error, QStringLiteral("Exception: motion video not copied"));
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

namespace {

// A file of the phone's media folder, written or replaced.
void putOnPhone(const QString& file, const QByteArray& bytes, const std::optional<QDateTime>& when = {}) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    if (when)
        out.setFileTime(*when, QFileDevice::FileModificationTime);
}

struct FaultRig {
    SimPhone& phone;
    QString dest;
    QList<MediaItemPtr> handedToDelete;
};

// One fault of the phone or the destination: what to arrange before the
// scan (phone files, knobs), the options, and what must hold afterwards.
struct FaultCase {
    const char* name;
    QStringList make;
    std::function<void(FaultRig&)> arrange;
    bool keepStructure = false;
    bool convertHeic = false;
    std::function<void(FaultRig&, const QList<MediaItemPtr>&, const TransferJob*)> check;
    const char* zone = nullptr;  // TZ for the run (the phone's listing too)
    int runs = 1;                // the same transfer again into the same folder
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class TransferFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(TransferFaults, NoFalseSuccessNoWrongSkip) {
    const FaultCase& c = GetParam();
    test::ScopedEnv env;
    if (c.zone)
        env.set("TZ", c.zone);
    // Small pictures, except for HEIC files (their embedded thumbnail needs
    // the default size).
    QStringList make = c.make + QStringList{QStringLiteral("--no-db")};
    if (!make.contains(QStringLiteral("--heic")))
        make << QStringLiteral("--size") << QStringLiteral("32x24");
    SimPhone phone(make);
    ASSERT_FALSE(phone.udid.isEmpty());
    corvane::ScratchDir dest;
    FaultRig rig{phone, dest.path(), {}};
    phone.service.setOnDeleteAfter([&rig](QString, QList<MediaItemPtr> list) -> QCoro::Task<std::optional<int>> {
        rig.handedToDelete = list;
        co_return int(list.size());
    });
    if (c.arrange)
        c.arrange(rig);
    const QList<MediaItemPtr> items = phone.listable();
    TransferOptions options;
    options.destination = dest.path();
    options.keepStructure = c.keepStructure;
    options.convertHeic = c.convertHeic;
    options.deleteAfter = true;
    TransferJob* job = nullptr;
    for (int run = 0; run < c.runs; ++run)
        job = phone.run(items, options);
    ASSERT_TRUE(job && finished(job));
    c.check(rig, items, job);
    for (const QString& entry : entriesUnder(dest.path()))
        EXPECT_FALSE(entry.endsWith(QLatin1String(".part"))) << entry.toStdString();
}

QString pathOf(const FaultRig& rig, const QString& phonePath) { return rig.phone.phoneFile(phonePath); }

// A photo taken at `instant`, which the zone's clock shows twice: its copy
// carries that instant, not the hour after.
FaultCase repeatedHour(const char* name, const char* zone, const QDateTime& instant) {
    FaultCase c;
    c.name = name;
    c.zone = zone;
    c.make = {QStringLiteral("--photos"), QStringLiteral("1")};
    c.arrange = [instant](FaultRig& rig) {
        QFile file(rig.phone.sim.media(rig.phone.udid) + QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(instant, QFileDevice::FileModificationTime);
    };
    c.check = [instant](FaultRig& rig, const QList<MediaItemPtr>&, const TransferJob* job) {
        EXPECT_EQ(job->errorCount(), 0);
        EXPECT_EQ(QFileInfo(rig.dest + QStringLiteral("/IMG_0001.JPG")).lastModified().toUTC(), instant);
    };
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TransferFaults,
    ::testing::Values(
        // The motion video reads as nothing: its photo fails and stays on the phone.
        FaultCase{"MotionVideoNotCopied",
                  {QStringLiteral("--photos"), QStringLiteral("1"), QStringLiteral("--live"), QStringLiteral("1")},
                  [](FaultRig& rig) {
                      const QString apple = rig.phone.sim.media(rig.phone.udid) + QStringLiteral("/DCIM/100APPLE");
                      const QStringList videos = QDir(apple).entryList({QStringLiteral("*.MOV")}, QDir::Files);
                      ASSERT_EQ(videos.size(), 1);
                      rig.phone.knob("zero_read", ("/DCIM/100APPLE/" + videos[0]).toUtf8());
                  },
                  false,
                  false,
                  [](FaultRig& rig, const QList<MediaItemPtr>& items, const TransferJob* job) {
                      ASSERT_EQ(items.size(), 2);
                      EXPECT_EQ(job->errorCount(), 1);
                      for (qsizetype i = 0; i < items.size(); ++i) {
                          const bool live = items[i]->pairedVideo.has_value();
                          EXPECT_EQ(job->results()[i].error,
                                    live ? std::optional<QString>(QStringLiteral("Exception: motion video not copied"))
                                         : std::nullopt);
                          EXPECT_EQ(rig.handedToDelete.contains(items[i]), !live);
                      }
                  }},
        // Another phone's photo of the same name is already in the folder.
        FaultCase{"SameNameFromAnotherPhone",
                  {QStringLiteral("--photos"), QStringLiteral("2")},
                  [](FaultRig& rig) {
                      putOnPhone(rig.dest + QStringLiteral("/IMG_0001.JPG"), QByteArray(20811, 'x'));
                  },
                  false,
                  false,
                  [](FaultRig& rig, const QList<MediaItemPtr>& items, const TransferJob* job) {
                      EXPECT_EQ(job->skippedCount(), 0);
                      EXPECT_EQ(job->errorCount(), 0);
                      EXPECT_EQ(readAll(rig.dest + QStringLiteral("/IMG_0001.JPG")), QByteArray(20811, 'x'));
                      EXPECT_EQ(readAll(rig.dest + QStringLiteral("/IMG_0001 (2).JPG")),
                                readAll(pathOf(rig, QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"))));
                      EXPECT_EQ(rig.handedToDelete, items);
                  }},
        // Two live photos of one name in two folders, copied flat.
        FaultCase{"FlatLivePairsKeepTheirNames",
                  {QStringLiteral("--live"), QStringLiteral("1")},
                  [](FaultRig& rig) {
                      const QString dcim = rig.phone.sim.media(rig.phone.udid) + QStringLiteral("/DCIM/");
                      putOnPhone(dcim + QStringLiteral("099APPLE/IMG_0001.HEIC"), "heic of another day");
                      putOnPhone(dcim + QStringLiteral("099APPLE/IMG_0001.MOV"), "motion of another day");
                  },
                  false,
                  false,
                  [](FaultRig& rig, const QList<MediaItemPtr>& items, const TransferJob* job) {
                      ASSERT_EQ(items.size(), 2);
                      EXPECT_EQ(job->errorCount(), 0);
                      for (const MediaItemPtr& item : items) {
                          ASSERT_TRUE(item->pairedVideo);
                          // The photo's copy and its video's copy share a base name.
                          QString photoCopy;
                          for (const QString& entry : entriesUnder(rig.dest))
                              if (readAll(rig.dest + QLatin1Char('/') + entry) == readAll(pathOf(rig, item->path)))
                                  photoCopy = entry;
                          ASSERT_FALSE(photoCopy.isEmpty()) << item->path.toStdString();
                          const QString video = photoCopy.section(QLatin1Char('.'), 0, -2) + QStringLiteral(".MOV");
                          EXPECT_EQ(readAll(rig.dest + QLatin1Char('/') + video),
                                    readAll(pathOf(rig, *item->pairedVideo)))
                              << photoCopy.toStdString();
                      }
                  }},
        // Converted again into the same folder: nothing new, the shared
        // video once, and everything found is safe to delete.
        FaultCase{"ReRunWithConversion",
                  {QStringLiteral("--photos"), QStringLiteral("2"), QStringLiteral("--heic"), QStringLiteral("1")},
                  [](FaultRig& rig) {
                      // IMG_9001.JPG and IMG_9001.HEIC share IMG_9001.MOV.
                      const QString apple = rig.phone.sim.media(rig.phone.udid) + QStringLiteral("/DCIM/100APPLE/");
                      const QStringList names = QDir(apple).entryList(QDir::Files);
                      ASSERT_EQ(names.size(), 2);
                      for (const QString& name : names) {
                          const QString ext = name.section(QLatin1Char('.'), -1);
                          QFile::rename(apple + name, apple + QStringLiteral("IMG_9001.") + ext);
                      }
                      putOnPhone(apple + QStringLiteral("IMG_9001.MOV"), "the shared motion video");
                  },
                  false,
                  true,
                  [](FaultRig& rig, const QList<MediaItemPtr>& items, const TransferJob* job) {
                      ASSERT_EQ(items.size(), 2);
                      EXPECT_EQ(job->skippedCount(), 2);
                      EXPECT_EQ(job->errorCount(), 0);
                      EXPECT_EQ(entriesUnder(rig.dest),
                                (QStringList{QStringLiteral("IMG_9001 (2).jpg"), QStringLiteral("IMG_9001.JPG"),
                                             QStringLiteral("IMG_9001.MOV")}));
                      EXPECT_EQ(rig.handedToDelete, items);
                  },
                  nullptr,
                  2},
        // A name of 255 bytes, the longest a file may have.
        FaultCase{"LongestName",
                  {QStringLiteral("--photos"), QStringLiteral("1")},
                  [](FaultRig& rig) {
                      const QString apple = rig.phone.sim.media(rig.phone.udid) + QStringLiteral("/DCIM/100APPLE/");
                      QFile::rename(apple + QStringLiteral("IMG_0001.JPG"), apple + QString(251, QLatin1Char('L')) +
                                                                                QStringLiteral(".JPG"));
                  },
                  true,
                  false,
                  [](FaultRig& rig, const QList<MediaItemPtr>& items, const TransferJob* job) {
                      ASSERT_EQ(items.size(), 1);
                      EXPECT_EQ(job->errorCount(), 0);
                      EXPECT_EQ(readAll(rig.dest + items[0]->path), readAll(pathOf(rig, items[0]->path)));
                  }},
        // Listed in the hour that the end of daylight saving repeats.
        repeatedHour("RepeatedHourNewYork", "America/New_York", QDateTime(QDate(2023, 11, 5), QTime(5, 30), Qt::UTC)),
        repeatedHour("RepeatedHourTehran", "Asia/Tehran", QDateTime(QDate(2021, 9, 21), QTime(19, 0), Qt::UTC))),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The phone pulled out while its camera roll is listed: the scan fails as
// "phone disconnected", never a partial library.
TEST(TransferSim, APhonePulledOutDuringTheScanFailsIt) {
    SimPhone phone({QStringLiteral("--photos"), QStringLiteral("9"), QStringLiteral("--folders"), QStringLiteral("3"),
                    QStringLiteral("--no-db"), QStringLiteral("--size"), QStringLiteral("32x24")});
    ASSERT_FALSE(phone.udid.isEmpty());
    for (const int calls : {0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "unplugged after " << calls << " listings");
        phone.knob("attached", "1");
        QFile::remove(phone.sim.phoneDir(phone.udid) + QStringLiteral("/calls"));
        phone.knob("unplug_after_calls", QByteArray::number(calls));
        MediaScanner scanner(phone.backend.get());
        QString error;
        try {
            test::waitFor(scanner.scan({}, {}), std::chrono::seconds(60));
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(error, QStringLiteral("phone disconnected"));
    }
}

// The phone's file access hangs after the scan: each copy ends when its file
// stops growing (a short stall limit, on virtual time), and once the phone
// is gone as well the rest of the job fails at once.
TEST(TransferSim, AStalledCopyEndsAtTheStallLimit) {
    SimPhone phone({QStringLiteral("--photos"), QStringLiteral("4"), QStringLiteral("--no-db"), QStringLiteral("--size"),
                    QStringLiteral("32x24")});
    ASSERT_FALSE(phone.udid.isEmpty());
    const QList<MediaItemPtr> items = phone.listable();
    ASSERT_EQ(items.size(), 4);
    phone.backend->setStallLimit(std::chrono::seconds(10));
    phone.knob("hang", "afcclient");

    VirtualClock clock;
    corvane::ScratchDir dest;
    TransferOptions options;
    options.destination = dest.path();
    options.keepStructure = false;
    TransferJob* job = phone.service.enqueue(items, options);
    // Two items stall; then the phone goes away while the third hangs. A
    // virtual second passes every 100 ms, so that the tools' own runs (the
    // phone listing after a failure) have real time to answer.
    bool pulled = false;
    std::optional<qint64> thirdHangsSince;
    QElapsedTimer real;
    real.start();
    while (!finished(job) && real.elapsed() < 90000) {
        QElapsedTimer slice;
        slice.start();
        while (slice.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        if (!pulled && job->current() == items[2] && ProcessRunner::runningChildren() == 1) {
            if (!thirdHangsSince)
                thirdHangsSince = real.elapsed();
            else if (real.elapsed() - *thirdHangsSince > 500) {
                phone.knob("attached", "0");
                pulled = true;
            }
            continue;  // the clock waits until the phone is out
        }
        clock.advance(std::chrono::seconds(1));
    }
    ASSERT_TRUE(finished(job));
    ASSERT_EQ(job->results().size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(job->results()[i].error && job->results()[i].error->contains(QLatin1String("no data for 10s")))
            << job->results()[i].error.value_or(QString()).toStdString();
    EXPECT_EQ(job->results()[3].error, QStringLiteral("Exception: phone disconnected"));
    EXPECT_EQ(ProcessRunner::runningChildren(), 0);
    EXPECT_EQ(entriesUnder(dest.path()), QStringList());
}

// Starts `corvane-probe transfer` of the simulated phone into dest.
static void startProbeTransfer(QProcess& probe, const simtest::SimRoot& sim, const QString& udid, const QString& dest) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PHONE_SIM_DIR"), sim.root());
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(CORVANE_BIN_DIR "/corvane-probe"),
                {QStringLiteral("transfer"), QStringLiteral("--bin-dir"), sim.bin(), QStringLiteral("--udid"), udid,
                 QStringLiteral("--dest"), dest});
}

// The phone pulled out during a probe's transfer: the job ends as
// interrupted and the probe reports it (it waited for ever for a status it
// did not know as an end).
TEST(TransferSim, ProbeReportsAnUnplugAsInterrupted) {
    simtest::SimRoot sim;
    const QString udid = sim.make({"--photos", "6", "--size", "32x24", "--no-db"});
    ASSERT_FALSE(udid.isEmpty());
    ASSERT_TRUE(sim.set(udid, QStringLiteral("delay_ms.afcclient"), QStringLiteral("300")));
    corvane::ScratchDir dest;
    QProcess probe;
    startProbeTransfer(probe, sim, udid, dest.path());
    ASSERT_TRUE(probe.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (entriesUnder(dest.path()).filter(QStringLiteral(".JPG")).isEmpty() && waited.elapsed() < 60000 &&
           probe.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_TRUE(sim.set(udid, QStringLiteral("attached"), QStringLiteral("0")));
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QJsonObject out = QJsonDocument::fromJson(probe.readAllStandardOutput().trimmed()).object();
    EXPECT_EQ(out.value(QStringLiteral("status")).toString(), QStringLiteral("interrupted"));
    EXPECT_GE(out.value(QStringLiteral("errorCount")).toInt(), 1);
}

// SIGTERM to the program during a transfer: its copy process ends with it
// and no partial file stays behind.
TEST(TransferSim, TerminationEndsTheCopyAndRemovesItsPartialFile) {
    simtest::SimRoot sim;
    const QString udid = sim.make({"--photos", "3", "--size", "1024x768", "--no-db"});
    ASSERT_FALSE(udid.isEmpty());
    ASSERT_TRUE(sim.set(udid, QStringLiteral("read_kbps"), QStringLiteral("16")));
    corvane::ScratchDir dest;
    QProcess probe;
    startProbeTransfer(probe, sim, udid, dest.path());
    ASSERT_TRUE(probe.waitForStarted());

    // Wait until a partial download grows.
    auto partial = [&] {
        for (const QString& entry : entriesUnder(dest.path()))
            if (entry.endsWith(QLatin1String(".part")) && QFileInfo(dest.filePath(entry)).size() > 0)
                return true;
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    while (!partial() && waited.elapsed() < 30000 && probe.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_TRUE(partial()) << probe.readAllStandardError().toStdString();

    ::kill(pid_t(probe.processId()), SIGTERM);
    ASSERT_TRUE(probe.waitForFinished(10000));
    EXPECT_EQ(probe.exitCode(), 128 + SIGTERM);
    EXPECT_EQ(entriesUnder(dest.path()).filter(QStringLiteral(".part")), QStringList());
    // No copy process of it runs on: none names the destination.
    QThread::msleep(300);
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(cmdline.readAll().contains(dest.path().toUtf8())) << "process " << pid.toStdString();
        }
    }
}
