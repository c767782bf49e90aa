// Copying with delete-after end to end: the device session opens a simulated
// phone over its tools, the transfer engine copies, and the session deletes
// the copied items through the delete channel, answered in this process by
// the host's handler and camera session over the phone's camera roll served
// as a folder camera. A second phone holding the same names is attached as
// a camera too.
#include "providers/device_provider.h"
#include "providers/settings_provider.h"
#include "services/transfer_service.h"

#include "host/camera/default_browser.h"
#include "host/ptp_channel.h"
#include "host/ptp_session.h"

#include "channel/binary_messenger.h"
#include "core/platform/scratch_dir.h"
#include "sim_runner.h"
#include "support/qt_printers.h"
#include "support/scoped_env.h"
#include "support/wait_for.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace corvane;

namespace {

bool finished(const TransferJob* job) {
    return job->status() == TransferStatus::completed || job->status() == TransferStatus::failed ||
           job->status() == TransferStatus::cancelled || job->status() == TransferStatus::interrupted;
}

QString folderOf(const QString& path) { return path.section(QLatin1Char('/'), 0, -2); }

// Copies a folder tree, keeping file times.
void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    const QDir dir(from);
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = to + "/" + info.fileName();
        if (info.isDir()) {
            copyTree(info.filePath(), target);
        } else {
            QFile::copy(info.filePath(), target);
            QFile copy(target);
            if (copy.open(QIODevice::ReadWrite))
                copy.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
        }
    }
}

QStringList filesUnder(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(root.size());
    out.sort();
    return out;
}

QStringList paths(const QList<MediaItemPtr>& items) {
    QStringList out;
    for (const MediaItemPtr& item : items)
        out << item->path;
    out.sort();
    return out;
}

}  // namespace

TEST(DeleteAfterTransfer, RemovesExactlyTheCopiedItemsFromThePhone) {
    corvane::ScratchDir scratch;
    simtest::SimRoot sim;
    const QString udid = sim.make({"--photos", "4", "--live", "2", "--videos", "2", "--folders", "2", "--size",
                                   "32x24", "--no-db"});
    ASSERT_FALSE(udid.isEmpty());
    const QString phone = sim.media(udid);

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

    // The host's side: the delete channel over a session that serves the
    // phone's camera roll as its camera, beside a second phone whose camera
    // roll holds the same names (listed first, as a camera that was found first).
    channel::BinaryMessenger messenger;
    corvane::ScratchDir second;
    copyTree(phone + "/DCIM", second.path() + "/DCIM");
    const QStringList secondBefore = filesUnder(second.path());
    ASSERT_FALSE(secondBefore.isEmpty());
    const QString cameras = "00008101-00AA00BB00CC00DD=" + second.path() + "/DCIM;" + udid + "=" + phone + "/DCIM";
    host::PtpSession session([cameras] { return host::createBrowser(cameras); });
    QObject channelOwner;
    host::registerPtpChannel(messenger, session, &channelOwner);

    BinaryLocator::Layout layout;
    layout.executableDir = layout.installPrefix = layout.assetsDir = scratch.path() + "/nowhere";
    layout.supportDir = scratch.path() + "/support";
    DeviceProvider device(&settings, layout, AppleDriverProbe::system(), &messenger);
    test::waitFor(device.refreshTools(), std::chrono::seconds(60));
    ASSERT_EQ(device.stage(), ConnectionStage::paired) << device.errorText().toStdString();
    test::waitFor(device.openLibrary(), std::chrono::seconds(60));
    ASSERT_EQ(device.stage(), ConnectionStage::ready) << device.errorText().toStdString();

    // The gallery's items: motion videos travel with their photo.
    QList<MediaItemPtr> listable;
    for (const MediaItemPtr& item : device.items())
        if (!item->isPairedVideo)
            listable << item;
    ASSERT_GE(listable.size(), 6);

    // One phone folder cannot be copied (a file stands where its destination
    // folder would go); one item is not transferred at all.
    corvane::ScratchDir dest;
    const QString blocked = folderOf(listable.constLast()->path);
    QDir().mkpath(dest.path() + folderOf(blocked));
    {
        QFile file(dest.path() + blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QList<MediaItemPtr> copied, notCopied, untouched;
    for (const MediaItemPtr& item : std::as_const(listable)) {
        if (folderOf(item->path) == blocked)
            notCopied << item;
        else if (untouched.isEmpty())
            untouched << item;
        else
            copied << item;
    }
    ASSERT_FALSE(copied.isEmpty());
    ASSERT_FALSE(notCopied.isEmpty());
    ASSERT_TRUE(std::any_of(copied.cbegin(), copied.cend(), [](const MediaItemPtr& i) { return i->pairedVideo; }))
        << "no live photo among the copied items";

    TransferOptions options;
    options.destination = dest.path();
    options.keepStructure = true;
    options.deleteAfter = true;
    TransferJob* job = device.transfers()->enqueue(copied + notCopied, options);
    EXPECT_TRUE(QTest::qWaitFor([job] { return finished(job); }, 120000));

    EXPECT_EQ(job->status(), TransferStatus::completed);
    EXPECT_EQ(job->errorCount(), notCopied.size());
    EXPECT_EQ(job->deletedCount(), copied.size()) << device.deleteMessageText().toStdString();
    for (const MediaItemPtr& item : std::as_const(copied)) {
        EXPECT_FALSE(QFile::exists(phone + item->path)) << item->path.toStdString();
        if (item->pairedVideo) {
            EXPECT_FALSE(QFile::exists(phone + *item->pairedVideo)) << item->pairedVideo->toStdString();
        }
        EXPECT_TRUE(QFile::exists(dest.path() + item->path)) << item->path.toStdString();
    }
    for (const MediaItemPtr& item : notCopied + untouched) {
        EXPECT_TRUE(QFile::exists(phone + item->path)) << item->path.toStdString();
        if (item->pairedVideo) {
            EXPECT_TRUE(QFile::exists(phone + *item->pairedVideo)) << item->pairedVideo->toStdString();
        }
    }
    // The library keeps what is still on the phone.
    QList<MediaItemPtr> left;
    for (const MediaItemPtr& item : device.items())
        if (!item->isPairedVideo)
            left << item;
    EXPECT_EQ(paths(left), paths(notCopied + untouched));
    EXPECT_EQ(device.deleteMessage(), std::nullopt);
    EXPECT_EQ(filesUnder(second.path()), secondBefore);
}
