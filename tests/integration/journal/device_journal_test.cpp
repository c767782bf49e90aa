// The device session with its import journal over the simulated phone: what
// a library open finds imported, and how a copy and a deleted destination
// file change it, across a restart of the session.
#include "providers/device_provider.h"
#include "providers/settings_provider.h"
#include "services/transfer_service.h"

#include "core/platform/scratch_dir.h"
#include "sim_runner.h"
#include "support/qt_printers.h"
#include "support/scoped_env.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

struct Session {
    Session(const QString& scratch, SettingsProvider* settings) {
        BinaryLocator::Layout layout;
        layout.executableDir = layout.installPrefix = layout.assetsDir = scratch + "/nowhere";
        layout.supportDir = scratch + "/support";
        device = std::make_unique<DeviceProvider>(settings, layout, AppleDriverProbe::system(), nullptr);
        test::waitFor(device->refreshTools(), std::chrono::seconds(60));
        EXPECT_EQ(device->stage(), ConnectionStage::paired) << device->errorText().toStdString();
        test::waitFor(device->openLibrary(), std::chrono::seconds(60));
        EXPECT_EQ(device->stage(), ConnectionStage::ready) << device->errorText().toStdString();
    }
    QSet<QString> imported() const { return device->transfers()->importedPaths(); }

    std::unique_ptr<DeviceProvider> device;
};

}  // namespace

TEST(DeviceJournal, ImportedStateFollowsCopiesAndDestinationFiles) {
    ScratchDir scratch;
    simtest::SimRoot sim;
    const QString udid = sim.make({"--photos", "3", "--size", "32x24", "--no-db"});
    ASSERT_FALSE(udid.isEmpty());
    test::ScopedEnv env;
    env.set("PHONE_SIM_DIR", sim.root().toUtf8());
    env.set("XDG_DATA_HOME", (scratch.path() + "/data").toUtf8());
    env.set("XDG_CACHE_HOME", (scratch.path() + "/cache").toUtf8());
    const QString tools = scratch.path() + "/tools";
    QDir().mkpath(tools);
    for (const char* tool : {"idevice_id", "ideviceinfo", "idevicepair", "idevicebackup2", "afcclient"})
        QFile::link(sim.bin() + "/" + tool, tools + "/" + tool);
    QSettings store(scratch.path() + "/settings.ini", QSettings::IniFormat);
    SettingsProvider settings(&store);
    test::waitFor(settings.setCustomBinDir(tools));
    const QString dest = scratch.path() + "/out";

    QStringList copied;
    {
        Session session(scratch.path(), &settings);
        ASSERT_EQ(session.device->items().size(), 3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return session.imported().isEmpty(); }, 2000));
        for (const MediaItemPtr& item : session.device->items().mid(0, 2))
            copied << item->path;
        TransferJob* job = session.device->transfers()->start(copied, {{"destination", dest}});
        ASSERT_NE(job, nullptr);
        // Marked as each row is written.
        EXPECT_TRUE(QTest::qWaitFor([&] { return session.imported().size() == 2; }, 60000));
        EXPECT_EQ(session.imported(), QSet<QString>(copied.cbegin(), copied.cend()));
        EXPECT_EQ(session.device->transfers()->describe(session.device->transfers()->importedPaths().values())
                      .value("imported")
                      .toInt(),
                  2);
        // A destination file that goes while the library is open: the next
        // look (as a transfer or delete dialog opens) clears its mark.
        const QString moved = scratch.path() + "/moved";
        ASSERT_TRUE(QFile::rename(dest + copied[0], moved));
        session.device->recheckImported();
        EXPECT_TRUE(QTest::qWaitFor([&] { return session.imported() == QSet<QString>{copied[1]}; }, 10000));
        ASSERT_TRUE(QFile::rename(moved, dest + copied[0]));
        session.device->recheckImported();
        EXPECT_TRUE(QTest::qWaitFor([&] { return session.imported().size() == 2; }, 10000));
    }

    // Started again: the marks survive; a destination file deleted since
    // clears its item's mark.
    ASSERT_TRUE(QFile::remove(dest + copied[1]));
    Session again(scratch.path(), &settings);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !again.imported().isEmpty(); }, 10000));
    EXPECT_EQ(again.imported(), QSet<QString>{copied[0]});
}
