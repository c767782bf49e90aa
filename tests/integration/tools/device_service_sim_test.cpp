/*
 * Runs the device service against simulated phones, and once against the system's own idevice_id.
 * Each test chains a locator, a process runner that holds its address and a service that holds the
 * runner's, then waits for the service's asynchronous answers. The simulated tests change the
 * phone's stored state between calls, so later expectations depend on the settings made before
 * them.
 */
#include "sim_phone.h"

#include "services/device_service.h"
#include "services/process_runner.h"
#include "support/qt_printers.h"
#include "support/wait_for.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace corvane;

TEST(DeviceServiceSim, ListsPhonesAndReadsTheirProperties) {
    SimPhone phone({QStringLiteral("--name"), QStringLiteral("Anna's iPhone"), QStringLiteral("--product"),
                    QStringLiteral("iPhone14,5"), QStringLiteral("--battery"), QStringLiteral("87")});
    // The constructor can't report a failed simulator run except through ok, and without a made
    // phone the UDID below would mean nothing.
    ASSERT_TRUE(phone.ok) << phone.error.toStdString();
    // Made in the same root, so one listing has to show both phones; the size check of 2 also
    // needs the two UDIDs to differ.
    const QString second = phone.sim({QStringLiteral("make"), phone.root, QStringLiteral("--seed"), QStringLiteral("7")}).trimmed();
    auto locator = phone.locator();
    ProcessRunner runner(&locator);
    DeviceService service(&runner);

    const QStringList ids = test::waitFor(service.listDevices());
    EXPECT_EQ(ids.size(), 2);
    EXPECT_TRUE(ids.contains(phone.udid));
    EXPECT_TRUE(ids.contains(second));

    const DeviceInfo info = test::waitFor(service.info(phone.udid));
    EXPECT_EQ(info.deviceName, QStringLiteral("Anna's iPhone"));
    EXPECT_EQ(info.modelName(), QStringLiteral("iPhone 13"));
    EXPECT_FALSE(info.productVersion.isEmpty());
    // A missing capacity counts as 0 and so fails the check, just like a reported 0.
    EXPECT_GT(info.totalDiskCapacity.value_or(0), 0);
    EXPECT_GT(info.totalDataAvailable.value_or(0), 0);
    EXPECT_EQ(info.batteryLevel, 87);
    EXPECT_EQ(test::waitFor(service.backupWillEncrypt(phone.udid)), false);

    // usbmuxd not running: no phones, not an error.
    phone.sim({QStringLiteral("set"), phone.root, QStringLiteral("-"), QStringLiteral("usbmuxd"), QStringLiteral("0")});
    EXPECT_EQ(test::waitFor(service.listDevices()), QStringList{});
    // The raw output shows what listDevices() turned into an empty list: the tool itself failed
    // with 255.
    const ProcessOutput debug = test::waitFor(service.debugListDevices());
    EXPECT_EQ(debug.exitCode, 255);
    EXPECT_EQ(debug.combined(), QStringLiteral("ERROR: Unable to retrieve device list!"));
    EXPECT_THROW(test::waitFor(service.info(phone.udid)), ToolFailedException);
}

TEST(DeviceServiceSim, PairingOutcomes) {
    SimPhone phone;
    ASSERT_TRUE(phone.ok) << phone.error.toStdString();
    auto locator = phone.locator();
    ProcessRunner runner(&locator);
    DeviceService service(&runner);

    struct Case {
        const char* name;
        // Applied in order; an empty list leaves the phone as it was made.
        QList<QPair<QString, QString>> state;
        PairState validate;
    };
    // The rows share one phone and their settings add up, so order matters: "locked with a
    // passcode" leaves locked=1 and paired=0, which "user denied" must put back before it sets its
    // own trust value.
    const Case cases[] = {
        {"trusted", {}, PairState::paired},
        {"trust dialog showing", {{"trust", "pending"}}, PairState::trustRequired},
        {"locked with a passcode", {{"trust", "trusted"}, {"paired", "0"}, {"locked", "1"}}, PairState::locked},
        {"user denied", {{"locked", "0"}, {"paired", "1"}, {"trust", "denied"}}, PairState::denied},
        {"phone forgot the pairing", {{"trust", "forgotten"}}, PairState::notPaired},
        {"bad pair record", {{"trust", "invalid"}}, PairState::notPaired},
        {"unplugged", {{"trust", "trusted"}, {"attached", "0"}}, PairState::notPaired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, value] : c.state)
            phone.set(key, value);
        // set() returns nothing; a failed one only clears ok, which stays false from then on.
        ASSERT_TRUE(phone.ok) << phone.error.toStdString();
        const PairResult result = test::waitFor(service.pairStatus(phone.udid));
        EXPECT_EQ(pairStateName(result.state), pairStateName(c.validate)) << result.message.toStdString();
        EXPECT_FALSE(result.message.isEmpty());
    }

    // A pending dialog that the user accepts: pairing succeeds on a later try.
    phone.set(QStringLiteral("attached"), QStringLiteral("1"));
    phone.set(QStringLiteral("trust"), QStringLiteral("pending"));
    // With 1 here, the first pair() still meets the dialog and the second succeeds.
    phone.set(QStringLiteral("trust_after"), QStringLiteral("1"));
    EXPECT_EQ(test::waitFor(service.pair(phone.udid)).state, PairState::trustRequired);
    const PairResult later = test::waitFor(service.pair(phone.udid));
    EXPECT_EQ(later.state, PairState::paired);
    EXPECT_TRUE(later.message.startsWith(QStringLiteral("SUCCESS: Paired with device ")));
}

// Debian's own idevice_id, with no phone attached (and usbmuxd running or
// not): the device list is empty, never an error.
TEST(DeviceServiceRealTool, RealIdeviceIdWithoutAPhoneListsNothing) {
    if (!QFileInfo(QStringLiteral("/usr/bin/idevice_id")).isExecutable())
        GTEST_SKIP() << "libimobiledevice-utils is not installed (/usr/bin/idevice_id)";
    test::ScopedEnv env;
    env.set("PATH", "/usr/bin:/bin");
    BinaryLocator::Layout layout;
    BinaryLocator locator(QString(), layout);
    // Settles which binary runs before the listing is judged, since an empty list from another
    // idevice_id would prove nothing about this one.
    ASSERT_EQ(locator.find(QStringLiteral("idevice_id")),
              (BinaryInfo{QStringLiteral("/usr/bin/idevice_id"), BinarySource::system}));
    ProcessRunner runner(&locator);
    DeviceService service(&runner);
    EXPECT_EQ(test::waitFor(service.listDevices()), QStringList{});
}
