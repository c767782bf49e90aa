// The simulated tools print what the real ones print, byte for byte, with
// their exit codes, for every outcome the application tells apart.
#include "sim_runner.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using simtest::SimRoot;
using simtest::ToolRun;

// Runs the simulated phone tools and compares stdout, stderr and exit code with fixed texts. A
// table drives the bulk of it: each row gets a fresh simulated root and phone, its knobs put that
// phone into a state, one tool runs, and %U in the expected text is replaced by this id. Two
// further tests cover the order of arguments and copying a file out. The id is shared by the phone
// that is made, the arguments and the expected texts, so the three stay in step through this one
// constant.
const QString kUdid = QStringLiteral("00008030-001A2B3C4D5E6F70");

// A fatal assertion returns from this helper alone: the test is marked as failed, but the caller
// goes on. Google Test accepts such assertions only in functions that return void.
void setMtime(const QString& path, qint64 unixTime) {
    // The first entry is the access time, the second the modification time. Both are whole
    // seconds, so the nanoseconds that the info row expects end in nine zeros: 1709647402 becomes
    // 1709647402000000000.
    const timespec times[2] = {{static_cast<time_t>(unixTime), 0}, {static_cast<time_t>(unixTime), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Creates the file, or empties an existing one, and gives it a length without writing content.
// Listings depend on length and time alone, so the bytes do not matter.
void writeSized(const QString& path, qint64 size, qint64 unixTime) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));  // sparse: even 12 GB costs nothing
    f.close();
    // The time is set last, since truncating and resizing the file both move its modification time
    // to the present.
    setMtime(path, unixTime);
}

// A phone whose DCIM holds the entries of the reference listing.
QString makeReferencePhone(SimRoot& sim) {
    const QString udid = sim.make({QStringLiteral("--udid"), kUdid});
    // An empty id means that no phone was made. A function returning a value cannot use a fatal
    // assertion, so the empty id is handed on and the caller's comparison with kUdid stops the
    // test.
    if (udid.isEmpty())
        return udid;
    const QString dcim = sim.media(udid) + QStringLiteral("/DCIM");
    QDir().mkpath(dcim + QStringLiteral("/100APPLE"));
    // The epoch values match the dates beside them in UTC. This size also explains st_blocks in
    // the info row: 2345678 bytes need 573 blocks of 4096, and 573 * 8 gives 4584 units of 512.
    // The file is sparse, so that figure follows from its length, not from the space it takes on
    // the host.
    writeSized(dcim + QStringLiteral("/100APPLE/IMG_0001.HEIC"), 2345678, 1709647402);  // 05 Mar 2024 14:03:22
    // The space and the parentheses check that a name travels as one argument and is printed
    // without quoting or escaping.
    writeSized(dcim + QStringLiteral("/My File (1).txt"), 12345, 1706781600);           // 01 Feb 2024 10:00:00
    // Eleven digits, one more than the size column of ls -l holds, so the expected row grows by
    // one character instead of being cut. The value also exceeds 32 bits.
    writeSized(dcim + QStringLiteral("/big.MOV"), 12345678901LL, 1706781600);
    // The folder is dated after its file, because creating an entry updates the modification time
    // of the folder around it. Set earlier, the listing would show the time of the test run for
    // 100APPLE.
    setMtime(dcim + QStringLiteral("/100APPLE"), 1705050902);                           // 12 Jan 2024 09:15:02
    return udid;
}

// One row of the table: the state of the phone, the command line, and what the tool must print and
// return. The knobs are applied in their order here; an empty list leaves the phone as it was
// made.
struct Outcome {
    const char* name;
    std::vector<std::pair<QString, QString>> knobs;  // key "-usbmuxd" is the root's
    const char* tool;
    QStringList args;
    // Both expected texts may hold %U, which fill() expands just before the comparison.
    QByteArray out;
    QByteArray err;
    // An exit status keeps eight bits, so 255 and 254 are what -1 and -2 look like to the parent
    // process.
    int exitCode;
};

// Replaces each %U with the id, so "%U (USB)\n" becomes "00008030-001A2B3C4D5E6F70 (USB)\n". A
// text without %U comes back unchanged, which suits the rows that spell out the absent id.
QByteArray fill(const char* text) {
    return QByteArray(text).replace("%U", kUdid.toUtf8());
}

TEST(PhoneSimTools, OutcomesMatchTheRealTools) {
    const QString U = kUdid;
    // Has the form of a real id but belongs to no phone made here, so a row using it asks for a
    // device that is absent while another one is attached.
    const QString X = QStringLiteral("00008030-0000000000000000");
    // Shared by the three rows in which idevicepair leaves the trust dialog open. It contains %U
    // and therefore has to pass through fill().
    const char* const pending = "ERROR: Please accept the trust dialog on the screen of device %U, then attempt to pair again.\n";
    // The stream and the exit code matter as much as the text. The idevicepair rows expect errors
    // on stdout with exit code 1, and afcclient reports a missing path on stdout with exit code 0,
    // so there the text alone tells failure from success. ideviceinfo uses stdout for an absent
    // device but stderr when lockdownd refuses.
    const std::vector<Outcome> cases = {
        {"id list", {}, "idevice_id", {"-l"}, "%U\n", "", 0},
        {"id debug list", {}, "idevice_id", {"-d", "-l"}, "%U\n", "", 0},
        {"id plain", {}, "idevice_id", {}, "%U (USB)\n", "", 0},
        {"id no usbmuxd", {{"-usbmuxd", "0"}}, "idevice_id", {"-l"}, "", "ERROR: Unable to retrieve device list!\n", 255},
        {"id no phone", {{"attached", "0"}}, "idevice_id", {"-l"}, "", "", 0},
        {"id name", {}, "idevice_id", {U}, "Anna's iPhone\n", "", 0},
        {"id name absent", {}, "idevice_id", {X}, "", "ERROR: No device with UDID 00008030-0000000000000000 attached.\n", 254},
        {"info absent", {}, "ideviceinfo", {"-u", X}, "ERROR: Device 00008030-0000000000000000 not found!\n", "", 255},
        {"info no phone", {{"attached", "0"}}, "ideviceinfo", {}, "ERROR: No device found!\n", "", 255},
        {"info no usbmuxd", {{"-usbmuxd", "0"}}, "ideviceinfo", {"-u", U}, "ERROR: Device %U not found!\n", "", 255},
        {"info battery key", {}, "ideviceinfo", {"-u", U, "-q", "com.apple.mobile.battery", "-k", "BatteryCurrentCapacity"}, "87\n", "", 0},
        {"info will encrypt", {}, "ideviceinfo", {"-u", U, "-q", "com.apple.mobile.backup", "-k", "WillEncrypt"}, "false\n", "", 0},
        {"info will encrypt on", {{"encryption", "on"}}, "ideviceinfo", {"-u", U, "-q", "com.apple.mobile.backup", "-k", "WillEncrypt"}, "true\n", "", 0},
        {"info will encrypt unset", {{"encryption", "unknown"}}, "ideviceinfo", {"-u", U, "-q", "com.apple.mobile.backup", "-k", "WillEncrypt"}, "", "", 0},
        {"info name key", {}, "ideviceinfo", {"-u", U, "-k", "DeviceName"}, "Anna's iPhone\n", "", 0},
        {"info unknown domain", {}, "ideviceinfo", {"-u", U, "-q", "com.example.none"}, "", "WARNING: Sending query with unknown domain \"com.example.none\".\n", 0},
        {"info pending", {{"trust", "pending"}}, "ideviceinfo", {"-u", U}, "", "ERROR: Could not connect to lockdownd: Pairing dialog response pending (-19)\n", 255},
        {"info forgotten", {{"trust", "forgotten"}}, "ideviceinfo", {"-u", U}, "", "ERROR: Could not connect to lockdownd: Invalid HostID (-21)\n", 255},
        {"info locked unpaired", {{"paired", "0"}, {"locked", "1"}}, "ideviceinfo", {"-u", U}, "", "ERROR: Could not connect to lockdownd: Password protected (-17)\n", 255},
        {"pair validate", {}, "idevicepair", {"-u", U, "validate"}, "SUCCESS: Validated pairing with device %U\n", "", 0},
        {"pair pair", {}, "idevicepair", {"-u", U, "pair"}, "SUCCESS: Paired with device %U\n", "", 0},
        {"pair pending", {{"trust", "pending"}}, "idevicepair", {"-u", U, "validate"}, pending, "", 1},
        {"pair unpaired shows dialog", {{"paired", "0"}, {"trust", "pending"}}, "idevicepair", {"-u", U, "validate"}, pending, "", 1},
        {"pair locked", {{"paired", "0"}, {"locked", "1"}}, "idevicepair", {"-u", U, "validate"},
         "ERROR: Could not validate with device %U because a passcode is set. Please enter the passcode on the device and retry.\n", "", 1},
        {"pair denied", {{"paired", "0"}, {"trust", "denied"}}, "idevicepair", {"-u", U, "pair"},
         "ERROR: Device %U said that the user denied the trust dialog.\n", "", 1},
        {"pair forgotten", {{"trust", "forgotten"}}, "idevicepair", {"-u", U, "validate"}, "ERROR: Device %U is not paired with this host\n", "", 1},
        {"pair forgotten, pair again", {{"trust", "forgotten"}}, "idevicepair", {"-u", U, "pair"}, pending, "", 1},
        {"pair absent", {}, "idevicepair", {"-u", X, "validate"}, "No device found with udid 00008030-0000000000000000.\n", "", 1},
        {"pair no phone", {{"attached", "0"}}, "idevicepair", {"validate"}, "No device found.\n", "", 1},
        {"pair no command", {}, "idevicepair", {}, "", "", 1},
        {"afc no phone", {{"attached", "0"}}, "afcclient", {"-u", U, "--", "ls", "/DCIM"}, "",
         "No device found. Plug in a device or pass UDID with -u to wait for device to be available.\n", 1},
        {"afc pending", {{"trust", "pending"}}, "afcclient", {"-u", U, "--", "ls", "/DCIM"}, "",
         "ERROR: Could not connect to lockdownd: Pairing dialog response pending (-19)\n", 1},
        {"afc ls", {}, "afcclient", {"-u", U, "--", "ls", "/DCIM"}, "100APPLE\nMy File (1).txt\nbig.MOV\n", "", 0},
        {"afc ls without --", {}, "afcclient", {"-u", U, "ls", "/DCIM"}, "100APPLE\nMy File (1).txt\nbig.MOV\n", "", 0},
        {"afc ls -l", {}, "afcclient", {"-u", U, "--", "ls", "-l", "/DCIM"},
         "drwxr-xr-x    3 mobile mobile         96 12 Jan 2024 09:15:02 100APPLE\n"
         "-rw-r--r--    1 mobile mobile      12345 01 Feb 2024 10:00:00 My File (1).txt\n"
         "-rw-r--r--    1 mobile mobile 12345678901 01 Feb 2024 10:00:00 big.MOV\n", "", 0},
        {"afc ls -l of a file", {}, "afcclient", {"-u", U, "--", "ls", "-l", "/DCIM/100APPLE/IMG_0001.HEIC"},
         "-rw-r--r--    1 mobile mobile    2345678 05 Mar 2024 14:03:22 IMG_0001.HEIC\n", "", 0},
        {"afc ls missing", {}, "afcclient", {"-u", U, "--", "ls", "/DCIM/nope"}, "Error: Failed to list '/DCIM/nope': Not found (8)\n", "", 0},
        {"afc info", {}, "afcclient", {"-u", U, "--", "info", "/DCIM/100APPLE/IMG_0001.HEIC"},
         "{\n  \"st_size\": 2345678,\n  \"st_blocks\": 4584,\n  \"st_nlink\": 1,\n  \"st_ifmt\": \"S_IFREG\",\n"
         "  \"st_mtime\": 1709647402000000000,\n  \"st_birthtime\": 1709647402000000000\n}\n", "", 0},
        {"afc info missing", {}, "afcclient", {"-u", U, "--", "info", "/DCIM/nope"}, "Error: Failed to get file info for /DCIM/nope: Not found (8)\n", "", 0},
        {"afc get missing", {}, "afcclient", {"-u", U, "--", "get", "/DCIM/nope", "out.bin"}, "Error: Failed to read from file '/DCIM/nope': Not found (8)\n", "", 0},
        {"afc rm missing", {}, "afcclient", {"-u", U, "--", "rm", "/DCIM/nope"}, "Error: Failed to remove '/DCIM/nope': Not found (8)\n", "", 0},
        {"afc rm non-empty", {}, "afcclient", {"-u", U, "--", "rm", "/DCIM/100APPLE"}, "Error: Failed to remove '/DCIM/100APPLE': Directory not empty (33)\n", "", 0},
        {"afc rm file", {}, "afcclient", {"-u", U, "--", "rm", "/DCIM/My File (1).txt"}, "", "", 0},
        {"afc unknown command", {}, "afcclient", {"-u", U, "bogus"}, "Unknown command 'bogus'. Type 'help' to get a list of available commands.\n", "", 0},
        {"afc devinfo", {}, "afcclient", {"-u", U, "devinfo"},
         "{\n  \"Model\": \"iPhone14,5\",\n  \"FSTotalBytes\": 127989493760,\n  \"FSFreeBytes\": 54829301760,\n  \"FSBlockSize\": 4096\n}\n", "", 0},
        {"ifuse no phone", {{"attached", "0"}}, "ifuse", {".", "-u", U}, "",
         "No device found, is it connected?\nIf it is make sure that your user has permissions to access the raw usb device.\n"
         "If you're still having issues try unplugging the device and reconnecting it.\n", 1},
        {"ifuse missing mount point", {}, "ifuse", {"/nonexistent/mnt", "-u", U}, "", "ERROR: the mount point specified does not exist\n", 1},
        {"ifuse locked", {{"paired", "0"}, {"locked", "1"}}, "ifuse", {".", "-u", U}, "",
         "Please disable the password protection on your device and try again.\nThe device does not allow pairing as long as a password has been set.\n"
         "You can enable it again after the connection succeeded.\n", 1},
        {"ifuse pending", {{"trust", "pending"}}, "ifuse", {".", "-u", U}, "",
         "Failed to connect to lockdownd service on the device.\nTry again. If it still fails try rebooting your device.\n", 1},
        // Listed by usbmuxd, but its connection refused (Mux error -8).
        {"id list mux", {{"mux_error", "1"}}, "idevice_id", {"-l"}, "%U\n", "", 0},
        {"id name mux", {{"mux_error", "1"}}, "idevice_id", {U}, "", "ERROR: Connecting to device failed!\n", 254},
        {"info mux", {{"mux_error", "1"}}, "ideviceinfo", {"-u", U}, "", "ERROR: Could not connect to lockdownd: Mux error (-8)\n", 255},
        {"pair validate mux", {{"mux_error", "1"}}, "idevicepair", {"-u", U, "validate"}, "ERROR: Could not connect to lockdownd, error code -8\n", "", 1},
        {"pair pair mux", {{"mux_error", "1"}}, "idevicepair", {"-u", U, "pair"}, "ERROR: Could not connect to lockdownd, error code -8\n", "", 1},
        {"ifuse mux", {{"mux_error", "1"}}, "ifuse", {".", "-u", U}, "",
         "Failed to connect to lockdownd service on the device.\nTry again. If it still fails try rebooting your device.\n", 1},
        {"backup mux", {{"mux_error", "1"}}, "idevicebackup2", {"-u", U, "backup", "--full", "."},
         "Backup directory is \".\"\nERROR: Could not connect to lockdownd, error code -8\n", "", 255},
    };
    for (const Outcome& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each row keeps the rows independent: "afc rm file" deletes a file that
        // the listing rows expect, and a knob such as trust would otherwise stay set for the rows
        // after it.
        SimRoot sim;
        ASSERT_EQ(makeReferencePhone(sim), U);
        // Knobs need an existing phone and must be in place before the tool starts. A leading dash
        // is cut off and sends the key to the root: "-usbmuxd" becomes set("-", "usbmuxd", "0"),
        // while "attached" goes to the phone.
        for (const auto& [key, value] : c.knobs) {
            if (key.startsWith(QLatin1Char('-')))
                ASSERT_TRUE(sim.set(QStringLiteral("-"), key.mid(1), value));
            else
                ASSERT_TRUE(sim.set(U, key, value));
        }
        const ToolRun r = sim.run(QString::fromLatin1(c.tool), c.args, 20000, {}, sim.root());
        // Fatal, unlike the checks below: a hung tool ends the whole table, while a wrong text or
        // code lets the remaining rows run.
        ASSERT_FALSE(r.timedOut);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // This row leaves its expected output empty in the table and is checked by the beginning
        // of the usage text instead. Wrapping the name in a QByteArray compares characters, not
        // pointers.
        if (QByteArray(c.name) == "pair no command") {
            EXPECT_TRUE(r.out.startsWith("ERROR: You need to specify a COMMAND!\nUsage: idevicepair [OPTIONS] COMMAND\n"));
            // Skips the exact comparisons, which would hold the usage text against the row's empty
            // string.
            continue;
        }
        EXPECT_EQ(r.out.toStdString(), fill(c.out.constData()).toStdString());
        EXPECT_EQ(r.err.toStdString(), fill(c.err.constData()).toStdString());
    }
}

// GNU getopt reorders argv: a command's own option before "--" is taken
// for afcclient's and rejected, exactly as the real tool does.
TEST(PhoneSimTools, AfcclientRejectsCommandOptionsBeforeDoubleDash) {
    SimRoot sim;
    ASSERT_EQ(makeReferencePhone(sim), kUdid);
    // The same request as the "afc ls -l" row but without "--", which is what lets -l reach the
    // option parser of afcclient itself.
    const ToolRun r = sim.run(QStringLiteral("afcclient"), {QStringLiteral("-u"), kUdid, QStringLiteral("ls"),
                                                            QStringLiteral("-l"), QStringLiteral("/DCIM")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.isEmpty());
    // A substring is enough here, because the rest of the usage text is not part of the check.
    EXPECT_TRUE(r.err.contains("afcclient: invalid option -- 'l'\nUsage: afcclient [OPTIONS]\n")) << r.err.toStdString();
}

TEST(PhoneSimTools, AfcclientGetCopiesTheFileAndRefusesToOverwrite) {
    SimRoot sim;
    // No id is requested, so the one returned by make has to be used from here on.
    const QString udid = sim.make({QStringLiteral("--photos"), QStringLiteral("1")});
    ASSERT_FALSE(udid.isEmpty());
    const QString remote = QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG");
    const QString local = sim.root() + QStringLiteral("/copy.jpg");
    ToolRun r = sim.run(QStringLiteral("afcclient"), {QStringLiteral("-u"), udid, QStringLiteral("--"), QStringLiteral("get"), remote, local});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.isEmpty());
    QFile a(local), b(sim.media(udid) + remote);
    // Both opens must be fatal checks: two files that failed to open would each read as empty and
    // compare as equal.
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());

    // The identical command now meets the copy left by the first run.
    r = sim.run(QStringLiteral("afcclient"), {QStringLiteral("-u"), udid, QStringLiteral("--"), QStringLiteral("get"), remote, local});
    // A refused overwrite still exits with 0, so a caller has to read stdout to notice it.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.toStdString(), ("Error: Failed to overwrite existing file without '-f' option: " + local + "\n").toStdString());
}

}  // namespace
