// Loading the Photos database into the device session, against the
// simulated phone: the direct read, the backup with and without encryption,
// cancelling, the cached copy, and a device reset while a load runs.
#include "core/async/virtual_clock.h"
#include "core/platform/scratch_dir.h"
#include "providers/device_provider.h"
#include "providers/settings_provider.h"
#include "services/afc_backend.h"
#include "services/media_scanner.h"
#include "sim_runner.h"
#include "support/scoped_env.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace corvane {

// Opens the library the way the session does (backend, scan) without the
// connection stages, and simulates a device reset.
class DeviceProviderTestAccess {
public:
    // Fills in the private state directly and in the order of a real session. The id is taken by
    // value because a coroutine can outlive its caller's arguments; the device is a plain pointer
    // and must stay alive until the task ends, which Rig::open ensures by waiting.
    static QCoro::Task<> open(DeviceProvider* device, QString udid) {
        device->selectedUdid_ = udid;
        std::shared_ptr<AfcBackend> backend(AfcBackend::create(device->runner(), udid).release());
        co_await backend->open();
        // Published after the awaited open, so the device does not hold a backend that is still
        // opening. The local shared pointer also keeps the backend alive for the scanner, which
        // gets a raw pointer, across the next suspension.
        device->backend_ = backend;
        MediaScanner scanner(backend.get());
        device->items_ = co_await scanner.scan([] { return false; }, {});
        // Counts the scan as a change of the library. DirectReadMergesTheDatabase takes its
        // starting revision after this, so it measures the load alone.
        ++device->libraryRevision_;
    }
    // Leaves the device as a reset would: a new generation, no database and a fresh load state. A
    // load already running is not stopped here; the tests check that its result is dropped.
    static void reset(DeviceProvider& device) {
        ++device.dbGeneration_;
        device.photoDb_.reset();
        device.dbLoad_ = DbLoadState{};
        // Emitted last, because directly connected slots run inside this call and must find the
        // new generation and the cleared state.
        Q_EMIT device.changed();
    }
    static QCoro::Task<> tryCached(DeviceProvider& device) { return device._tryLoadCachedDb(); }
    static QString workDir(DeviceProvider& device, const QString& udid) { return device._dbWorkDir(udid); }
};

namespace {



// Holds a simulated phone, private settings and one device session at a time. Tests call
// makePhone, set knobs on sim_ and then call open. Calling open again stands for a restart: the
// session is new, while the settings, the scratch folder and the phone stay.
class Rig {
public:
    Rig() {
        // The environment is changed before the settings and the device exist, so whatever they
        // read from it points into the simulation and the scratch folder.
        env_.set("PHONE_SIM_DIR", sim_.root().toUtf8());
        env_.set("XDG_DATA_HOME", (scratch_.path() + "/data").toUtf8());
        store_ = std::make_unique<QSettings>(scratch_.path() + "/settings.ini", QSettings::IniFormat);
        settings_ = std::make_unique<SettingsProvider>(store_.get());
        const QString tools = scratch_.path() + "/tools";
        QDir().mkpath(tools);
        // Links five tools by name; ifuse is not among them, so this folder offers afcclient as
        // the way to the files.
        for (const char* tool : {"idevice_id", "ideviceinfo", "idevicepair", "idevicebackup2", "afcclient"})
            QFile::link(sim_.bin() + "/" + tool, tools + "/" + tool);
        // Waited for, so that the tool folder is already set when open() builds a session from
        // these settings.
        test::waitFor(settings_->setCustomBinDir(tools));
    }
    // The device goes first, while the settings and the clock it may use still exist, and the
    // drain follows before the members are destroyed.
    ~Rig() {
        device_.reset();
        VirtualClock::drain();
    }

    QString makePhone(const QStringList& extra) {
        // The extra options come after the defaults, so a test can repeat one with its own value,
        // such as --photos 40 after --photos 4. The id is kept for open().
        udid_ = sim_.make(QStringList{"--photos", "4", "--videos", "1", "--live", "1", "--size", "32x24"} + extra);
        return udid_;
    }

    // A new session (as after a restart) with the phone's library open.
    DeviceProvider& open() {
        // Assigning a new object would construct it before destroying the old one. The explicit
        // reset prevents two sessions from sharing the settings and the work folder, and it ends
        // the validity of references from earlier calls.
        device_.reset();
        BinaryLocator::Layout layout;
        // These folders point to a path that is not created, so tools are not picked up from an
        // installation and have to come from the folder set in the constructor.
        layout.executableDir = layout.installPrefix = layout.assetsDir =
            scratch_.path() + "/nowhere";
        layout.supportDir = scratch_.path() + "/support";
        device_ = std::make_unique<DeviceProvider>(settings_.get(), layout, AppleDriverProbe::system());
        test::waitFor(DeviceProviderTestAccess::open(device_.get(), udid_));
        return *device_;
    }

    // Runs the event loop until the condition holds (real time, 30 s at most).
    static bool until(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 30000); }

    QString backupRoot() { return test::waitFor(settings_->resolveBackupDir()); }
    SettingsProvider& settings() { return *settings_; }

    // Declared first and therefore destroyed last, so the simulated phone outlasts the session and
    // the settings.
    simtest::SimRoot sim_;
    QString udid_;

private:
    corvane::ScratchDir scratch_;
    test::ScopedEnv env_;
    VirtualClock clock_;
    // Members are destroyed in reverse order, and the settings provider holds a raw pointer to
    // this store while the device holds one to the provider. Changing the order of the three would
    // leave a pointer to a destroyed object.
    std::unique_ptr<QSettings> store_;
    std::unique_ptr<SettingsProvider> settings_;
    std::unique_ptr<DeviceProvider> device_;
};

// Compares beginnings because the rest of a line can vary, as with the text after the opening
// parenthesis in "Copied Photos.sqlite from the device (".
bool logHas(const DbLoadState& state, const QString& prefix) {
    for (const QString& line : state.log)
        if (line.startsWith(prefix))
            return true;
    return false;
}

}  // namespace

TEST(PhotoDbLoad, DirectReadMergesTheDatabase) {
    Rig rig;
    rig.makePhone({"--hidden", "1", "--favorite", "2", "--albums", "1"});
    DeviceProvider& device = rig.open();
    const int revision = device.libraryRevision();

    EXPECT_TRUE(test::waitFor(device.loadPhotoDatabaseFromDevice()));
    const DbLoadState& state = device.dbLoad();
    EXPECT_EQ(state.phase, DbPhase::done);
    EXPECT_EQ(state.percent, 1.0);
    ASSERT_TRUE(device.photoDb());
    EXPECT_GT(device.libraryRevision(), revision);
    EXPECT_TRUE(logHas(state, "Copied Photos.sqlite from the device ("));
    EXPECT_EQ(state.message, QStringLiteral("Parsed %1 assets, %2 albums, %3 hidden")
                                 .arg(device.photoDb()->assets.size())
                                 .arg(device.photoDb()->albums.size())
                                 .arg(device.photoDb()->hiddenCount()));
    // The flags are booleans added as 0 or 1. The phone was made with one hidden item and two
    // favorites, so these counts show that the database was merged into the scanned items and not
    // just parsed.
    int hidden = 0, favorite = 0, inAlbum = 0, dated = 0, withAsset = 0;
    for (const MediaItemPtr& item : device.items()) {
        hidden += item->hidden;
        favorite += item->favorite;
        inAlbum += !item->albumIds.isEmpty();
        dated += item->created.has_value();
        withAsset += device.photoDb()->assets.contains(item->dbKey());
    }
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(favorite, 2);
    EXPECT_GT(inAlbum, 0);
    // The creation date is set for as many items as have an asset in the database. The check after
    // the next one rules out that both counts are merely zero.
    EXPECT_EQ(dated, withAsset);
    EXPECT_GT(withAsset, 0);
    // The copy stays as the cache for the next start.
    EXPECT_TRUE(QFileInfo::exists(DeviceProviderTestAccess::workDir(device, rig.udid_) + "/Photos.sqlite"));
}

TEST(PhotoDbLoad, CachedCopyIsUsedAfterARestartAndAnUnreadableOneIsDropped) {
    Rig rig;
    rig.makePhone({"--favorite", "1"});
    // The first session exists to leave the cached copy behind; the next open() destroys it.
    ASSERT_TRUE(test::waitFor(rig.open().loadPhotoDatabaseFromDevice()));

    DeviceProvider& restarted = rig.open();
    // Attached after the library is open, so signals from opening it are not counted.
    QSignalSpy changed(&restarted, &DeviceProvider::changed);
    test::waitFor(DeviceProviderTestAccess::tryCached(restarted));
    ASSERT_TRUE(restarted.photoDb());
    EXPECT_EQ(restarted.dbLoad().phase, DbPhase::idle);  // the cache does not touch the load state
    EXPECT_GE(changed.count(), 1);

    // Destroys the session behind restarted, which must not be used from here on.
    DeviceProvider& again = rig.open();
    const QString dir = DeviceProviderTestAccess::workDir(again, rig.udid_);
    QFile garbage(dir + "/Photos.sqlite");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // An SQLite file begins with a fixed header, so 4096 times the letter x cannot be read as a
    // database although the file exists and is not empty.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    test::waitFor(DeviceProviderTestAccess::tryCached(again));
    EXPECT_FALSE(again.photoDb());
    // The whole work folder goes, not just the bad file, so the next start does not meet the same
    // copy again.
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_TRUE(again.pollError().has_value());
}

TEST(PhotoDbLoad, PhoneWithoutReadablePhotoDataFallsBackToIdle) {
    Rig rig;
    rig.makePhone({"--no-db"});
    DeviceProvider& device = rig.open();
    // False together with idle means that the direct way is not available, which is kept apart
    // from a failed load. The cancelled and the dropped load in the tests below return true.
    EXPECT_FALSE(test::waitFor(device.loadPhotoDatabaseFromDevice()));
    EXPECT_EQ(device.dbLoad().phase, DbPhase::idle);
    EXPECT_EQ(device.dbLoad().message, "PhotoData is not readable over AFC on this device.");
    EXPECT_FALSE(device.photoDb());
}

TEST(PhotoDbLoad, CancelledDirectReadLeavesNoPartialCopy) {
    Rig rig;
    rig.makePhone({"--photos", "40", "--wal"});
    // Slows reading down so that the copy is still under way when the cancel arrives.
    ASSERT_TRUE(rig.sim_.set(rig.udid_, "read_kbps", "16"));
    DeviceProvider& device = rig.open();
    // A QCoro task starts running when it is called, so the load proceeds while the test turns the
    // event loop. The task is kept and later moved into waitFor because it cannot be copied.
    auto load = device.loadPhotoDatabaseFromDevice();
    ASSERT_TRUE(Rig::until([&] { return device.dbLoad().phase == DbPhase::readingDevice; }));
    // Gives the copy time to begin writing, so that there can be a partial file to clean up.
    QTest::qWait(300);
    device.cancelDbLoad();
    EXPECT_TRUE(test::waitFor(std::move(load)));
    EXPECT_EQ(device.dbLoad().phase, DbPhase::cancelled);
    EXPECT_FALSE(device.photoDb());
    EXPECT_FALSE(QFileInfo::exists(DeviceProviderTestAccess::workDir(device, rig.udid_) + "/Photos.sqlite"));
}

TEST(PhotoDbLoad, DeviceResetDuringParsingDropsTheResult) {
    Rig rig;
    rig.makePhone({});
    DeviceProvider& device = rig.open();
    bool reset = false;
    QObject::connect(&device, &DeviceProvider::changed, [&] {
        if (!reset && device.dbLoad().phase == DbPhase::parsing) {
            // Set before the call below, because reset() emits changed and enters this slot again
            // while the first call is still running.
            reset = true;
            DeviceProviderTestAccess::reset(device);
        }
    });
    EXPECT_TRUE(test::waitFor(device.loadPhotoDatabaseFromDevice()));
    // Without this check the test could pass on a load that never announced the parsing phase.
    EXPECT_TRUE(reset);
    EXPECT_FALSE(device.photoDb());
    EXPECT_EQ(device.dbLoad().phase, DbPhase::idle);
    EXPECT_TRUE(device.dbLoad().log.isEmpty());
}

TEST(PhotoDbLoad, PreparingChecksTheExistingBackupAndThePhonesEncryption) {
    Rig rig;
    rig.makePhone({});
    DeviceProvider& device = rig.open();

    // An existing backup whose manifest is not plain SQLite is encrypted.
    const QString backup = rig.backupRoot() + "/" + rig.udid_;
    QDir().mkpath(backup);
    QFile manifest(backup + "/Manifest.db");
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    // The repeated byte lacks the SQLite header, which is how an encrypted manifest looks from
    // outside.
    manifest.write(QByteArray(4096, '\x5a'));
    manifest.close();
    // True asks to use the existing backup and false in the calls below asks for a new one, so the
    // bad manifest matters in this call alone.
    EXPECT_FALSE(test::waitFor(device.prepareDbLoad(true)));
    EXPECT_EQ(device.dbLoad().phase, DbPhase::failed);
    EXPECT_EQ(device.dbLoad().error, "manifest_encrypted");
    EXPECT_EQ(QDir(backup).entryList(QDir::Files), QStringList({"Manifest.db"}));  // no backup was started

    // Without the existing backup the phone's setting decides.
    EXPECT_TRUE(test::waitFor(device.prepareDbLoad(false)));
    EXPECT_EQ(device.dbLoad().phase, DbPhase::idle);
    ASSERT_TRUE(rig.sim_.set(rig.udid_, "encryption", "on"));
    EXPECT_FALSE(test::waitFor(device.prepareDbLoad(false)));
    // The same call passed while encryption was off; the knob is the one thing that changed in
    // between.
    EXPECT_EQ(device.dbLoad().phase, DbPhase::needPassword);
}

TEST(PhotoDbLoad, BackupLoadWithoutEncryptionKeepsOnePercentLine) {
    Rig rig;
    rig.makePhone({"--hidden", "1"});
    DeviceProvider& device = rig.open();
    ASSERT_TRUE(test::waitFor(device.prepareDbLoad(false)));
    // The first argument asks for the backup to be deleted after use, which the last check
    // confirms. The second declines an existing backup, as in the call to prepareDbLoad.
    test::waitFor(device.loadPhotoDatabase(true, false));
    const DbLoadState& state = device.dbLoad();
    EXPECT_EQ(state.phase, DbPhase::done) << state.error.value_or("").toStdString();
    ASSERT_TRUE(device.photoDb());
    EXPECT_TRUE(state.message.startsWith("Parsed "));
    // A running percentage occupies one line, showing its last value.
    int percentLines = 0;
    for (qsizetype i = 0; i < state.log.size(); ++i) {
        percentLines += state.log[i].contains('%');
        if (i > 0) {
            // Two neighbouring lines with a percentage mean that a new value was appended instead
            // of replacing the last one. Lines separated by other text are allowed, since each may
            // belong to a different step.
            EXPECT_FALSE(state.log[i].contains('%') && state.log[i - 1].contains('%')) << state.log[i].toStdString();
        }
    }
    // Makes sure that there was a percentage at all; a log without one would satisfy the loop.
    EXPECT_GE(percentLines, 1);
    // Deleted after use, as asked.
    EXPECT_FALSE(QFileInfo::exists(rig.backupRoot() + "/" + rig.udid_));
}

TEST(PhotoDbLoad, PasswordLoadsSwitchEncryptionOffAndBackOn) {
    // One password load: what the user enters, whether encryption should be restored, and the end
    // state of both the load and the phone. An empty error stands for a load that reports none.
    struct Case {
        const char* name;
        QString password;
        bool restore;
        const char* knob;  // a fault of the phone, or none
        DbPhase phase;
        QString error;
        QString encryptionAfter;
    };
    // The phone's password is "secret" throughout. With "guess" encryption is never switched off
    // and so stays on; the failing backup comes after the switch and still has to end with
    // encryption on.
    const Case cases[] = {
        {"loads and restores", "secret", true, nullptr, DbPhase::done, {}, "on"},
        {"restore switched off", "secret", false, nullptr, DbPhase::done, {}, "off"},
        {"wrong password", "guess", true, nullptr, DbPhase::failed, "wrong_password", "on"},
        {"failing backup", "secret", true, "backup_fail_after", DbPhase::failed, "backup_failed", "on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.makePhone({});
        ASSERT_TRUE(rig.sim_.set(rig.udid_, "encryption", "on"));
        ASSERT_TRUE(rig.sim_.set(rig.udid_, "backup_password", "secret"));
        if (c.knob) {
            ASSERT_TRUE(rig.sim_.set(rig.udid_, c.knob, "2"));
        }
        DeviceProvider& device = rig.open();
        QStringList phases;
        QObject::connect(&device, &DeviceProvider::changed, [&] {
            const QString name = dbPhaseName(device.dbLoad().phase);
            // The signal can fire many times within one phase, so a name is added only when it
            // differs from the last. The list then shows the order of phases, not the number of
            // updates.
            if (phases.isEmpty() || phases.last() != name)
                phases << name;
        });
        ASSERT_FALSE(test::waitFor(device.prepareDbLoad(false)));
        ASSERT_EQ(device.dbLoad().phase, DbPhase::needPassword);
        test::waitFor(device.loadPhotoDatabase(false, false, c.password, c.restore));
        EXPECT_EQ(device.dbLoad().phase, c.phase) << phases.join(' ').toStdString();
        EXPECT_EQ(device.dbLoad().error.value_or(QString()), c.error);
        // Read back from the phone, so it checks what really happened there and not what the load
        // reports.
        EXPECT_EQ(rig.sim_.get(rig.udid_, "encryption"), c.encryptionAfter);
        EXPECT_EQ(device.photoDb() != nullptr, c.phase == DbPhase::done);
        // Back on, left off on purpose, or never switched: nothing to warn about.
        EXPECT_FALSE(rig.settings().encryptionOffSince(rig.udid_).has_value());
        // Applies to the first and last rows, where encryption was switched off and has to come
        // back. Their final two phases must be restoringEncryption and then done or failed, so the
        // end is not announced before the phone is restored.
        if (c.restore && c.error != "wrong_password") {
            EXPECT_EQ(phases.mid(phases.size() - 2), QStringList({"restoringEncryption", dbPhaseName(c.phase)}));
        }
    }
}

// The switch is recorded before it is made; a cancel pressed while it runs
// stops the load before any backup, and encryption goes back on.
TEST(PhotoDbLoad, CancelWhileEncryptionIsSwitchedOffIsHonoured) {
    Rig rig;
    rig.makePhone({});
    ASSERT_TRUE(rig.sim_.set(rig.udid_, "encryption", "on"));
    ASSERT_TRUE(rig.sim_.set(rig.udid_, "backup_password", "secret"));
    // Stretches each idevicebackup2 run so that the switching phase lasts long enough to be seen
    // and cancelled.
    ASSERT_TRUE(rig.sim_.set(rig.udid_, "delay_ms.idevicebackup2", "700"));
    DeviceProvider& device = rig.open();
    auto load = device.loadPhotoDatabase(false, false, QStringLiteral("secret"), true);
    ASSERT_TRUE(Rig::until([&] { return device.dbLoad().phase == DbPhase::disablingEncryption; }));
    // The record exists while the switch is still running, so a program that dies at this point
    // leaves a trace of it.
    EXPECT_TRUE(rig.settings().encryptionOffSince(rig.udid_).has_value());
    EXPECT_FALSE(device.encryptionLeftOff()) << "no warning while the load itself runs";
    device.cancelDbLoad();
    test::waitFor(std::move(load));
    EXPECT_EQ(device.dbLoad().phase, DbPhase::cancelled);
    EXPECT_FALSE(QFileInfo::exists(rig.backupRoot() + "/" + rig.udid_ + "/Info.plist")) << "no backup was started";
    EXPECT_EQ(rig.sim_.get(rig.udid_, "encryption"), "on");
    // The record is cleared once encryption is back on; otherwise a later session would have
    // grounds to warn.
    EXPECT_FALSE(rig.settings().encryptionOffSince(rig.udid_).has_value());
}

// idevicebackup2 prints a bar per batch of files, each back at 0, and the
// phone's overall percentage after each batch: the load shows the latter
// only, and until it comes the bar is indeterminate and the files are counted.
TEST(PhotoDbLoad, BackupProgressIsThePhonesOverallFigure) {
    Rig rig;
    rig.makePhone({"--photos", "12"});
    ASSERT_TRUE(rig.sim_.set(rig.udid_, "backup_step_ms", "70"));
    DeviceProvider& device = rig.open();
    // A copy of the values at one signal. The load state changes in place, so a reference would
    // show the final values for each entry.
    struct Seen {
        std::optional<double> percent;
        QString message;
        int files;
    };
    QList<Seen> seen;
    QObject::connect(&device, &DeviceProvider::changed, [&] {
        if (device.dbLoad().phase == DbPhase::backingUp)
            seen.append({device.dbLoad().percent, device.dbLoad().message, device.dbFiles()});
    });
    test::waitFor(device.loadPhotoDatabase(false, false));
    ASSERT_EQ(device.dbLoad().phase, DbPhase::done) << device.dbLoad().error.value_or("").toStdString();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_FALSE(seen.first().percent.has_value()) << "indeterminate at first";
    bool countedWithoutFigure = false;
    double last = 0;
    QSet<double> figures;
    for (const Seen& s : seen) {
        // Looks for a moment with a file count but no percentage. A negative count is not accepted
        // as one.
        countedWithoutFigure |= !s.percent && s.files >= 0;
        if (!s.percent)
            continue;
        // The figure may stand still but not fall. A bar that starts again at 0 for each batch
        // would fail here at its second batch.
        EXPECT_GE(*s.percent, last) << s.message.toStdString();
        last = *s.percent;
        // A set drops repeats, so 0.3, 0.3, 0.6 and 1.0 would count as three figures.
        figures.insert(*s.percent);
        // A batch that is not the last one never shows as the whole backup.
        if (s.message.contains(QStringLiteral("Receiving files")))
            EXPECT_LT(*s.percent, 1.0);
    }
    EXPECT_TRUE(countedWithoutFigure);
    EXPECT_GE(figures.size(), 3) << "the figure grows batch by batch";
}

TEST(PhotoDbLoad, CancelDuringBackup) {
    Rig rig;
    rig.makePhone({});
    // Slows the backup down enough for the cancel to land in the middle of it.
    ASSERT_TRUE(rig.sim_.set(rig.udid_, "backup_step_ms", "300"));
    DeviceProvider& device = rig.open();
    auto load = device.loadPhotoDatabase(false, false);
    // More than one log line is required besides the phase, so the cancel does not arrive right at
    // the start of the phase.
    ASSERT_TRUE(Rig::until([&] { return device.dbLoad().phase == DbPhase::backingUp && device.dbLoad().log.size() > 1; }));
    device.cancelDbLoad();
    test::waitFor(std::move(load));
    EXPECT_EQ(device.dbLoad().phase, DbPhase::cancelled);
    EXPECT_FALSE(device.photoDb());
}

}  // namespace corvane
