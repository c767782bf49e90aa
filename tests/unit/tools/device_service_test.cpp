/*
 * Checks how DeviceService turns the output of the device tools into states, identifiers and
 * device details. The parsing helpers get fixed text directly, while the queries run shell scripts
 * through FakeTools, a locator and a ProcessRunner, the same path as real tools. The driver state
 * needs no tool at all: AppleDriverProbe reads a scratch copy of the folders it looks at, and the
 * service must report the same state as the probe.
 */
#include "fake_tools.h"

#include "core/platform/scratch_dir.h"
#include "services/device_service.h"
#include "services/process_runner.h"
#include "support/qt_printers.h"
#include "support/scoped_env.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Has 25 characters with a hyphen after the eighth, one of the two accepted forms. The fake
// ideviceinfo below compares its argument with the same text, so the two must change together.
const QString kUdid = QStringLiteral("00008030-001A2B3C4D5E6F70");

}  // namespace

TEST(DeviceService, ClassifiesTheToolsRealMessages) {
    struct Case {
        const char* output;
        int exitCode;
        PairState state;
    };
    // Text and exit code decide together. Output that no rule knows is paired with exit code 0 and
    // an error with any other, so empty output with 0 is paired while a time-out with -9 is an
    // error. The refusal has to be tested before the trust dialog, since its text contains both
    // phrases.
    const Case cases[] = {
        {"SUCCESS: Validated pairing with device 00008030-001A2B3C4D5E6F70", 0, PairState::paired},
        {"SUCCESS: Paired with device 00008030-001A2B3C4D5E6F70", 0, PairState::paired},
        // The same success text with a failing exit skips the first rule.
        {"SUCCESS: Paired with device 00008030-001A2B3C4D5E6F70", 1, PairState::error},
        {"ERROR: Please accept the trust dialog on the screen of device 00008030-001A2B3C4D5E6F70, then attempt to "
         "pair again.",
         1, PairState::trustRequired},
        {"ERROR: Could not connect to lockdownd: Pairing dialog response pending (-19)", 255, PairState::trustRequired},
        {"ERROR: Could not validate with device 00008030-001A2B3C4D5E6F70 because a passcode is set. Please enter the "
         "passcode on the device and retry.",
         1, PairState::locked},
        {"ERROR: Could not connect to lockdownd: Password protected (-17)", 255, PairState::locked},
        // The refusal names the trust dialog too; it is still a refusal.
        {"ERROR: Device 00008030-001A2B3C4D5E6F70 said that the user denied the trust dialog.", 1, PairState::denied},
        {"ERROR: Could not connect to lockdownd: User denied pairing (-18)", 255, PairState::denied},
        {"ERROR: Device 00008030-001A2B3C4D5E6F70 is not paired with this host", 1, PairState::notPaired},
        {"ERROR: Could not connect to lockdownd: Invalid HostID (-21)", 255, PairState::notPaired},
        {"No device found with udid 00008030-001A2B3C4D5E6F70.", 1, PairState::notPaired},
        {"ERROR: Device 00008030-001A2B3C4D5E6F70 returned unhandled error code -5", 1, PairState::error},
        {"\nTimed out after 20s", -9, PairState::error},
        {"", 0, PairState::paired},
        {"something unexpected", 0, PairState::paired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(DeviceService::_classify(QString::fromUtf8(c.output), c.exitCode), c.state);
    }
}

TEST(DeviceService, ParsesKeyValueLines) {
    // Only the first colon splits a line, so the port in the address stays in the value. A key
    // with a space inside, an empty key and a line without a colon are dropped, while white space
    // before a key is cut.
    const QString text = QStringLiteral(
        "DeviceName: Anna's iPhone 15\n"
        "ProductType: iPhone14,5\r\n"
        "Bad Key: ignored\n"
        ": no key\n"
        "no colon at all\n"
        "TimeZone: Asia/Tehran\n"
        "Url: http://example.com:8080/x\n"
        "Arr[2]: \n"
        " 0: first\n"
        "ProductType: iPhone15,4\n"
        "Empty:\n");
    const QMap<QString, QString> values = DeviceService::_parseKv(text);
    const QMap<QString, QString> expected = {
        {"DeviceName", "Anna's iPhone 15"},
        {"ProductType", "iPhone15,4"},  // a later line replaces the earlier value
        {"TimeZone", "Asia/Tehran"},
        {"Url", "http://example.com:8080/x"},  // a value with ":" stays whole
        {"Arr[2]", ""},
        {"0", "first"},  // nested lines give harmless extra keys
        {"Empty", ""},
    };
    // Comparing the whole map also proves that the dropped lines left no extra keys.
    EXPECT_EQ(values, expected);
}

TEST(DeviceService, FiltersDeviceIdentifiers) {
    struct Case {
        const char* name;
        ProcessOutput output;
        QStringList ids;
    };
    const QString hex40 = QStringLiteral("0123456789abcdef0123456789ABCDEF01234567");
    // The whole line, after trimming, must be an identifier: 40 hexadecimal digits, or 8 and 16 of
    // them joined by a hyphen. So 24 digits without the hyphen, a letter G, 41 digits and an
    // identifier followed by "(USB)" all drop out. The exit code does not matter: identifiers
    // printed before a failure are still listed.
    const Case cases[] = {
        {"nothing with exit 0", {0, "", ""}, {}},
        {"usbmuxd not running", {255, "", "ERROR: Unable to retrieve device list!\n"}, {}},
        {"two, one padded", {0, kUdid + "\n  " + hex40 + "  \n", ""}, {kUdid, hex40}},
        {"order kept, junk dropped",
         {0, hex40 + "\r\nheader line\n\n" + kUdid + " (USB)\n" + kUdid + "\n", ""}, {hex40, kUdid}},
        {"24 characters, a bad character, 41 characters",
         {0, "0123456789abcdef01234567\n00008030-001A2B3C4D5E6F7G\n" + hex40 + "8\n", ""}, {}},
        {"25 characters with a hyphen", {0, "00008030-0123456789abcdef\n", ""}, {"00008030-0123456789abcdef"}},
        {"failing exit with identifiers still lists them", {1, kUdid + "\n", ""}, {kUdid}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceService::_parseDeviceIds(c.output), c.ids);
    }
}

TEST(DeviceService, DisplayAndModelNames) {
    DeviceInfo info;
    EXPECT_EQ(info.displayName(), QStringLiteral("iPhone"));
    EXPECT_EQ(info.modelName(), QStringLiteral("iPhone"));
    info.deviceName = QStringLiteral("Anna's iPhone");
    info.productType = QStringLiteral("iPhone14,5");
    EXPECT_EQ(info.displayName(), QStringLiteral("Anna's iPhone"));
    EXPECT_EQ(info.modelName(), QStringLiteral("iPhone 13"));
    // A product type without a known model name is shown as it is, so a new device still gets a
    // label.
    info.productType = QStringLiteral("iPhone99,9");
    EXPECT_EQ(info.modelName(), QStringLiteral("iPhone99,9"));
}

TEST(DeviceService, InfoReadsThreeQueriesAndDegradesTheLastTwo) {
    FakeTools tools;
    // $4 is the domain asked for, and it is empty in the first query. That query also offers a
    // battery value of 5, which must not be used: the battery level has to come from its own
    // domain, where the script fails.
    tools.add(QStringLiteral("ideviceinfo"), R"sh(
[ "$1 $2" = "-u 00008030-001A2B3C4D5E6F70" ] || { echo "ERROR: Device $2 not found!"; exit 255; }
case "$4" in
  "") printf 'DeviceName: My Phone\nProductType: iPhone15,4\nProductVersion: 17.5.1\nBatteryCurrentCapacity: 5\n' ;;
  com.apple.disk_usage) printf 'TotalDiskCapacity: 128000000000\nTotalDataAvailable: lots\nAmountDataAvailable: 4200\n' ;;
  com.apple.mobile.battery) echo "ERROR: Could not connect to lockdownd: Receive timeout (-7)"; exit 255 ;;
esac)sh");
    auto locator = tools.locator();
    ProcessRunner runner(&locator);
    DeviceService service(&runner);

    const DeviceInfo info = test::waitFor(service.info(kUdid));
    EXPECT_EQ(info.deviceName, QStringLiteral("My Phone"));
    EXPECT_EQ(info.modelName(), QStringLiteral("iPhone 15"));
    EXPECT_EQ(info.productVersion, QStringLiteral("17.5.1"));
    EXPECT_EQ(info.totalDiskCapacity, 128000000000LL);
    // "lots" is not a number, so the value comes from AmountDataAvailable instead.
    EXPECT_EQ(info.totalDataAvailable, 4200);
    // A failed battery query leaves this one field empty and does not spoil the rest.
    EXPECT_EQ(info.batteryLevel, std::nullopt);

    try {
        // The script knows only one identifier, so here the first query fails. Without it there is
        // nothing to show, and the call throws.
        test::waitFor(service.info(QStringLiteral("ffffffffffffffffffffffffff")));
        FAIL() << "expected ToolFailedException";
    } catch (const ToolFailedException& e) {
        // The script prints its error to standard output, so the exception text must include that
        // stream too.
        EXPECT_EQ(e.text(),
                  QStringLiteral("ideviceinfo exited with 255: ERROR: Device ffffffffffffffffffffffffff not found!"));
    }
}

TEST(DeviceService, BackupWillEncryptVariants) {
    struct Case {
        const char* name;
        const char* script;  // nullptr: the tool is missing
        std::optional<bool> answer;
    };
    // There are three answers, not two: when the tool fails, is missing or prints nothing, the
    // setting is unknown and must not be reported as false.
    const Case cases[] = {
        {"bare true in any case with white space", "printf '  TRUE \\n'", true},
        {"bare false", "echo false", false},
        {"key line", "printf 'Other: 1\\nWillEncrypt: true\\n'", true},
        {"key line false", "echo 'WillEncrypt: False'", false},
        {"empty output means no value", "exit 0", std::nullopt},
        {"error output", "echo 'ERROR: Device x not found!'; exit 255", std::nullopt},
        {"missing tool", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedEnv env;
        FakeTools tools;
        // The scripts use only commands built into the shell, so they need nothing from the PATH
        // that is cut down here.
        env.set("PATH", tools.dir().toUtf8());  // the installed ideviceinfo must not answer
        if (c.script)
            tools.add(QStringLiteral("ideviceinfo"), c.script);
        // Created after the script is in place and anew for each row, so no earlier search result
        // can carry over.
        auto locator = tools.locator();
        ProcessRunner runner(&locator);
        DeviceService service(&runner);
        EXPECT_EQ(test::waitFor(service.backupWillEncrypt(kUdid)), c.answer);
    }
}

TEST(DeviceService, DriverStateFromProgramDevicesAndSocket) {
    struct Case {
        const char* name;
        bool program;
        const char* vendor;  // nullptr: no USB device
        bool socket;
        AppleDriver state;
        const char* address;  // USBMUXD_SOCKET_ADDRESS
    };
    // A missing program decides first, even with a phone and a socket present. With the program
    // there, the socket matters only while a device with the vendor 05ac, in either case, is
    // plugged in; without one, a daemon that is not running is normal.
    const Case cases[] = {
        {"no usbmuxd program", false, "05ac", true, AppleDriver::missing, ""},
        {"no phone, no daemon: normal", true, nullptr, false, AppleDriver::running, ""},
        {"other USB device, no daemon", true, "1d6b", false, AppleDriver::running, ""},
        {"Apple device without the socket", true, "05AC", false, AppleDriver::stopped, ""},
        {"Apple device with the socket", true, "05ac", true, AppleDriver::running, ""},
        {"a UNIX socket elsewhere, absent", true, "05ac", true, AppleDriver::stopped, "UNIX:/nonexistent/mux"},
        // Over TCP the daemon may run on another machine: no local program
        // or socket file says anything about it.
        {"TCP daemon", false, "05ac", false, AppleDriver::running, "127.0.0.1:27015"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        corvane::ScratchDir base;
        QDir root(base.path());
        root.mkpath("sbin");
        root.mkpath("usb/usb1");
        // Every path of the probe leads into the scratch folder, so the USB devices and the daemon
        // of the machine have no influence.
        AppleDriverProbe probe;
        probe.programDirs = {root.filePath("sbin")};
        probe.usbDevicesDir = root.filePath("usb");
        probe.socketPath = root.filePath("usbmuxd");
        // Does not create folders, so the mkpath calls have to come first.
        auto touch = [](const QString& path, const QByteArray& content) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(content);
        };
        touch(root.filePath("usb/usb1/idVendor"), "1d6b\n");  // the root hub is always there
        if (c.program)
            touch(root.filePath("sbin/usbmuxd"), "");
        if (c.vendor) {
            root.mkpath("usb/1-1");
            touch(root.filePath("usb/1-1/idVendor"), QByteArray(c.vendor) + "\n");
        }
        if (c.socket)
            touch(probe.socketPath, "");
        // Comes after socketPath is set and its file is created. In the row with the UNIX address
        // that file exists, yet the state is stopped, because the address points to another path
        // that is absent.
        probe.applySocketAddress(QString::fromLatin1(c.address));
        EXPECT_EQ(probe.state(), c.state);
        // The runner can be null because the driver state comes from the probe alone and starts no
        // tool.
        DeviceService service(nullptr, probe);
        EXPECT_EQ(service.appleDriverState(), c.state);
    }
}
