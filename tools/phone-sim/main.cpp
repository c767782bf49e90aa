// The simulated phone: a multi-call program that answers as the
// libimobiledevice tools would, from phone folders under $PHONE_SIM_DIR.
// Called as "phone-sim" it makes phones, fills tool folders and changes a
// phone's state.
#include "make_phone.h"
#include "sim.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace phonesim;

namespace {

// The raw string's own delimiter lets the text hold quotes and parentheses without escapes. It is
// printed as it stands, to stdout when help is asked for and to stderr when a command is not
// understood. A key described here works with set, unset and get only if validKey accepts it too,
// so a new knob needs an entry in both places.
const char* const kHelp = R"help(Usage: phone-sim COMMAND ...

A simulated iPhone for tests and demos. Linked or copied under the name of a
libimobiledevice tool (idevice_id, ideviceinfo, idevicepair, afcclient,
idevicebackup2) or ifuse, it answers as that tool, from the phones in the
folder named by the environment variable PHONE_SIM_DIR.

Commands:
  phone-sim make ROOT [OPTIONS]      make one phone in ROOT, print its UDID
  phone-sim tools BINDIR             fill BINDIR with the tool names (links)
  phone-sim set ROOT UDID KEY VALUE  change a phone's state or knob
  phone-sim unset ROOT UDID KEY      remove a knob (back to its default)
  phone-sim get ROOT UDID KEY        print a state value
  (UDID "-" addresses ROOT itself: key "usbmuxd")

make options (media in ROOT/<udid>/media, the phone's AFC root; the small
template files are cached in $PHONE_SIM_CACHE or ~/.cache/corvane/phone-sim):
  --udid U        the phone's identifier (default: made from the seed)
  --folders F     spread the camera roll over DCIM/100APPLE ... (default 1)
  --photos P      still photos (JPG unless --heic/--png)
  --heic H        H of the photos are real HEIC files with an embedded thumbnail
  --png N         N of the photos are PNG files
  --videos V      plain videos (MOV unless --mp4)
  --mp4 N         N of the videos are MP4 files
  --live L        live photos on top: IMG_n.JPG + IMG_n.MOV in the same folder
  --seed S        seed for order, dates and flags (default 1)
  --odd           add dotfiles, odd and hostile names, unknown and mixed-case
                  extensions, case duplicates, split live pairs, extra folders
  --size WxH      picture size of the media (default 256x192)
  --start T       capture time of the first item, seconds since 1970
  --name N / --product T / --ios V / --battery B   the phone's properties
Photos database (PhotoData/Photos.sqlite, same items as DCIM):
  --no-db         write no Photos.sqlite
  --no-media      write the database (and thumbnails) but no DCIM files:
                  large databases for benchmarks
  --ios-layout L  13: ZGENERICASSET, join Z_26ASSETS(Z_26ALBUMS, Z_34ASSETS);
                  14+: ZASSET with join Z_nnASSETS(Z_nnALBUMS, Z_3ASSETS),
                  nn 26 (14), 27 (15), 28 (16, 17), 33 (18 and later);
                  default: the major version of --ios (17)
  --wal           leave the newest rows in Photos.sqlite-wal (+ -shm)
  --hidden N --favorite N --trashed N   flag that many assets (disjoint sets,
                  only assets whose file exists)
  --albums N      N user albums ("  Trip to Shiraz  " inside folder "Trips",
                  then "Album 2"...), plus "Empty Album" and a trashed
                  "Deleted Album"; untitled system rows (kinds 3998, 3999,
                  1505, 1506, 1552) are always written
  --missing N     N asset rows whose file is not in DCIM
  --live-rows N   N live-photo videos get their own asset row (default: half)
  --thumbs S      share 0..1 of the items with a phone thumbnail at
                  PhotoData/Thumbnails/V2/<folder>/<name>/5005.JPG

State keys (plain files in ROOT/<udid>/; defaults in brackets):
  attached 1|0 [1]        plugged in; 0: every tool reports no phone, and
                          file systems mounted by the fake ifuse go dead
                          (its bindfs, listed in "ifuse_pids", is ended)
  paired 1|0 [1]          the host holds a pair record
  trust trusted|pending|denied|forgotten|invalid [trusted]
                          the phone's answer to pairing. trusted: accepted
                          (with paired 0 the next handshake pairs at once);
                          pending: trust dialog showing (-19); denied: user
                          tapped Don't Trust (-18); forgotten: the phone lost
                          the pairing (-21, "pair" starts a new dialog);
                          invalid: bad pair record (-2)
  locked 1|0 [0]          passcode-locked: pairing fails with -17
  trust_after N           while pending, the (N+1)-th handshake is trusted
  name TEXT               device name shown by "idevice_id UDID"
  encryption on|off|unknown [off]   backup encryption (WillEncrypt)
  backup_password TEXT    the backup password the phone expects
Fault knobs:
  delay_ms MS             every tool call waits MS first (delay_ms.<tool>: one tool)
  hang all|TOOL[,TOOL]    those tools never answer (until killed)
  unplug_after_calls N    the phone is pulled out after N tool calls that
                          address it (idevice_id -l is not counted)
  unplug_after_bytes N    pulled out after N bytes read by "get" (partial
                          file, "Error: ..." and "[disconnected]", SIGINT)
  zero_read 1|PATH        "get" delivers 0 bytes (all files, or one phone path)
  short_read 1|PATH       "get" delivers the first half and ends as if whole
  read_kbps K             "get" reads at K KiB/s
  mount_stall 1|0         the ifuse mounts stop answering (their bindfs is
                          stopped with SIGSTOP; 0 or unset resumes them):
                          every call on the mount hangs, as on a phone that
                          stopped answering; also for mounts made later
  backup_fail_after N     the backup's connection drops after N files
                          ("Could not receive", "Backup Aborted.", 255)
  backup_cancel_after N   the user cancels on the phone after N files
  backup_unplug_after N   the phone is pulled out between two files after N
                          files (so is a phone whose "attached" turns 0 during
                          a backup): the tool then spins at full processor use
                          printing nothing until a signal, then "Exiting...",
                          "Received N files", "Backup Aborted.", exit 255
  backup_refuse 1         the phone refuses to start the backup (255)
  backup_error N          the phone ends the backup with error N
                          ("Backup Failed (Error Code N).", exit 256-N)
  backup_encrypted_manifest 1   Manifest.db is not an SQLite file (also
                          whenever the phone's encryption is on)
  backup_step_ms MS       pause between backup progress steps [40]
  backup_missing_wal 1    Manifest.db lists Photos.sqlite-wal, its stored file
                          is missing
  backup_hostile_rows 1   Manifest.db also lists hostile rows for the Photos
                          database: relativePath ".../Photos.sqlite/..",
                          ".../Photos.sqlite.evil" (stored files present) and a
                          fileID "../../…/tmp/corvane-hostile-backup-row"
  encryption_error N      "encryption on|off" fails with device error N
  mux_error 1             listed, but usbmuxd refuses every connection to it
                          (Mux error -8): idevicepair "ERROR: Could not connect
                          to lockdownd, error code -8" (1), ideviceinfo and
                          afcclient "... Mux error (-8)", idevice_id UDID
                          "ERROR: Connecting to device failed!" (254), ifuse
                          and idevicebackup2 their lockdown failure
Recorded by the tools: calls, bytes, password_form (argument|stdin),
  ifuse_pids (bindfs of live mounts), ifuse.log (bindfs messages).
Root key (UDID "-"): usbmuxd 1|0 [1]; 0: the daemon is not running.
)help";

// The keys that set, unset and get accept for a phone. Each key doubles as the name of a file in
// the phone's folder, so this list also decides which files those commands can touch. The "seq"
// file that makePhone writes there is not listed and so cannot be changed or read with them.
const char* const kPhoneKeys[] = {
    "attached", "paired", "trust", "locked", "trust_after", "name", "encryption", "backup_password",
    "delay_ms", "hang", "unplug_after_calls", "unplug_after_bytes", "zero_read", "short_read", "read_kbps",
    "backup_fail_after", "backup_error", "backup_encrypted_manifest", "backup_step_ms",
    "encryption_error", "backup_hostile_rows", "backup_missing_wal", "backup_refuse", "backup_cancel_after", "backup_unplug_after", "mux_error", "calls", "bytes", "password_form", "ifuse_pids", "mount_stall",
};

// Decides whether a key may become a file name. The root and a phone have separate sets: "usbmuxd"
// is refused for a phone, and "attached" is refused for the root.
bool validKey(const std::string& key, bool rootLevel) {
    if (rootLevel)
        return key == "usbmuxd";
    // The per-tool form is matched by its prefix because it is not in the table. The prefix has 9
    // characters, so a size above 9 demands a tool name after the dot: "delay_ms.ifuse" passes and
    // "delay_ms." does not. Refusing a slash keeps the file directly inside the phone's folder.
    if (key.rfind("delay_ms.", 0) == 0)
        return key.find('/') == std::string::npos && key.size() > 9;
    for (const char* k : kPhoneKeys)
        if (key == k)
            return true;
    return false;
}

// Turns a command's ROOT, UDID and KEY into the path of the state file, without creating or
// reading it. On failure the message is already printed, so callers only return 2. The key is
// checked before the phone is looked up, so a wrong key is reported first even when the UDID is
// wrong as well.
std::optional<fs::path> stateFile(const std::string& root, const std::string& udid, const std::string& key) {
    const bool rootLevel = udid == "-";
    if (!validKey(key, rootLevel)) {
        std::fprintf(stderr, "phone-sim: unknown key '%s' (see phone-sim --help)\n", key.c_str());
        return std::nullopt;
    }
    // The root key lives beside the phone folders and needs no phone to exist.
    if (rootLevel)
        return fs::path(root) / key;
    auto phone = Root(root).findAny(udid);
    if (!phone) {
        std::fprintf(stderr, "phone-sim: no phone %s in %s\n", udid.c_str(), root.c_str());
        return std::nullopt;
    }
    return phone->dir() / key;
}

// Fills a folder with symbolic links that all lead to this one executable; main then tells the
// tools apart by the name they were started under. It can be run again on the same folder, since
// existing entries are replaced. It stops at the first link it cannot make and leaves the earlier
// ones in place.
int cmdTools(const std::string& binDir) {
    char self[PATH_MAX];
    // The link target is taken from /proc rather than argv[0], which may be a bare name or a
    // relative path. readlink writes no terminator, so one byte of the buffer is held back for it.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fputs("phone-sim: cannot find its own executable\n", stderr);
        return 1;
    }
    self[n] = '\0';
    std::error_code ec;
    // An error here is not reported at once: if the folder is missing, create_symlink fails below,
    // sets ec again and gives the message.
    fs::create_directories(binDir, ec);
    for (const char* name : {"idevice_id", "ideviceinfo", "idevicepair", "afcclient", "idevicebackup2", "ifuse"}) {
        const fs::path link = fs::path(binDir) / name;
        // create_symlink fails when the name is taken, so an old link has to go first. A name that
        // does not exist yet is no error for remove.
        fs::remove(link, ec);
        fs::create_symlink(self, link, ec);
        if (ec) {
            std::fprintf(stderr, "phone-sim: cannot create %s: %s\n", link.c_str(), ec.message().c_str());
            return 1;
        }
    }
    return 0;
}

// Adapts toInt to a success flag and an output value; out keeps its old value when the text is
// refused.
bool parseInt(const char* s, long long& out) {
    auto v = toInt(s);
    if (!v)
        return false;
    out = *v;
    return true;
}

// Reads the options from left to right into a MakeOptions and hands it to makePhone, whose result
// becomes the exit code. A repeated option overwrites the earlier value. Usage errors return 2
// before anything is written to ROOT.
int cmdMake(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("Usage: phone-sim make ROOT [OPTIONS] (see phone-sim --help)\n", stderr);
        return 2;
    }
    MakeOptions o;
    o.root = argv[2];
    // Remembers whether the layout was chosen explicitly. The default depends on --ios, which may
    // stand before or after --ios-layout, so it can only be worked out once the loop has ended.
    bool layoutGiven = false;
    for (int i = 3; i < argc; i++) {
        const std::string a = argv[i];
        // Takes the following argument and moves the loop's own i onto it, so the loop's i++ then
        // steps past the value. It gives null at the end of the line. The value is taken whatever
        // it looks like: "--name --odd" names the phone "--odd".
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        // Reads a whole number of zero or more into a field, whatever that field's integer type
        // is. A refused value leaves the field alone and prints its own message, after which the
        // shared check at the end of the loop body prints the second one and returns 2.
        auto intArg = [&](auto& target) {
            const char* v = next();
            long long n = 0;
            if (!v || !parseInt(v, n) || n < 0) {
                std::fprintf(stderr, "phone-sim: %s needs a whole number\n", a.c_str());
                return false;
            }
            // With an auto& parameter decltype yields a reference type, so the reference is
            // stripped to cast to the plain field type.
            target = static_cast<std::remove_reference_t<decltype(target)>>(n);
            return true;
        };
        // Stays true for plain flags; options with a value set it to false when the value is
        // absent or refused. The --seed branch also copies the seed to the database options, which
        // keeps both parts on the same number.
        bool ok = true;
        if (a == "--udid") {
            const char* v = next();
            ok = v != nullptr;
            if (ok)
                o.udid = v;
        } else if (a == "--folders") ok = intArg(o.folders);
        else if (a == "--photos") ok = intArg(o.photos);
        else if (a == "--videos") ok = intArg(o.videos);
        else if (a == "--live") ok = intArg(o.live);
        else if (a == "--heic") ok = intArg(o.heic);
        else if (a == "--png") ok = intArg(o.png);
        else if (a == "--mp4") ok = intArg(o.mp4);
        else if (a == "--seed") { ok = intArg(o.seed); o.db.seed = o.seed; }
        else if (a == "--start") ok = intArg(o.startTime);
        else if (a == "--battery") ok = intArg(o.battery);
        else if (a == "--odd") o.odd = true;
        else if (a == "--no-media") o.noMedia = true;
        else if (a == "--name" || a == "--product" || a == "--ios") {
            const char* v = next();
            ok = v != nullptr;
            if (ok)
                (a == "--name" ? o.name : a == "--product" ? o.product : o.ios) = v;
        } else if (a == "--size") {
            const char* v = next();
            // Both numbers must be read and both must lie within 16 to 8192, so "256x192" passes
            // and "256x8" is refused. The lower bound also keeps the halved sizes used for
            // thumbnails and videos above zero.
            ok = v && std::sscanf(v, "%dx%d", &o.width, &o.height) == 2 && o.width >= 16 && o.height >= 16 &&
                 o.width <= 8192 && o.height <= 8192;
        } else if (a == "--no-db") o.db.enabled = false;
        else if (a == "--ios-layout") {
            // Layouts start at 13, so a smaller number is a bad value here, whereas the default
            // taken from --ios is raised to 13 instead.
            ok = intArg(o.db.iosMajor) && o.db.iosMajor >= 13;
            layoutGiven = true;
        } else if (a == "--wal") o.db.wal = true;
        else if (a == "--hidden") ok = intArg(o.db.hidden);
        else if (a == "--favorite") ok = intArg(o.db.favorite);
        else if (a == "--trashed") ok = intArg(o.db.trashed);
        else if (a == "--albums") ok = intArg(o.db.albums);
        else if (a == "--missing") ok = intArg(o.db.missing);
        else if (a == "--live-rows") ok = intArg(o.db.liveRows);
        else if (a == "--thumbs") {
            const char* v = next();
            char* end = nullptr;
            ok = v != nullptr;
            if (ok) {
                o.db.thumbs = std::strtod(v, &end);
                // The whole text must be used up, so "0.5x" is refused. Both ends of the range
                // count as valid, and "nan" fails because it compares false with either bound.
                ok = *end == '\0' && o.db.thumbs >= 0 && o.db.thumbs <= 1;
            }
        } else {
            std::fprintf(stderr, "phone-sim: unknown make option '%s' (see phone-sim --help)\n", a.c_str());
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "phone-sim: bad value for %s\n", a.c_str());
            return 2;
        }
    }
    // atoi stops at the first character that is not a digit, so "17.5.1" gives 17. An older
    // version such as "12.4" gives 12 and is raised to 13, the lowest layout.
    if (!layoutGiven)
        o.db.iosMajor = std::max(13, std::atoi(o.ios.c_str()));
    return makePhone(o);
}

// Runs the commands given under the program's own name. Apart from make, which checks its own
// arguments, a command is taken only with its exact argument count; otherwise it falls through to
// the help text and exit code 2. Code 2 also stands for an unknown key or phone, and 1 for a
// failed write or a value that could not be read.
int phoneSim(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "make")
        return cmdMake(argc, argv);
    if (cmd == "tools" && argc == 3)
        return cmdTools(argv[2]);
    if (cmd == "set" && argc == 6) {
        auto file = stateFile(argv[2], argv[3], argv[4]);
        if (!file)
            return 2;
        // Unplugging goes through detach() instead of the plain write below, because more than the
        // state file is involved: mounts have to go dead too. Setting "attached" to 1 takes the
        // normal path. The dereference relies on stateFile having just found this phone.
        if (std::string(argv[4]) == "attached" && trim(argv[5]) == "0" && std::string(argv[3]) != "-") {
            Root(argv[2]).findAny(argv[3])->detach();
            return 0;
        }
        // The lock is taken on the folder that holds the file, the phone's own or ROOT for "-",
        // and is kept until the command returns, so it also covers applying mount_stall.
        StateLock lock(file->parent_path());
        const bool written = writeFile(*file, std::string(argv[5]) + "\n");
        // This knob has to act on mounts that already exist, so storing it is not enough. It is
        // applied after the write, when the file already holds the new value.
        if (std::string(argv[4]) == "mount_stall" && std::string(argv[3]) != "-")
            Root(argv[2]).findAny(argv[3])->applyMountStall();
        return written ? 0 : 1;
    }
    if (cmd == "unset" && argc == 5) {
        auto file = stateFile(argv[2], argv[3], argv[4]);
        if (!file)
            return 2;
        // With an error code remove does not throw, and a knob that was never set counts as
        // removed.
        std::error_code ec;
        fs::remove(*file, ec);
        // Applied after the file is gone, so that running mounts follow the default again.
        if (std::string(argv[4]) == "mount_stall" && std::string(argv[3]) != "-")
            Root(argv[2]).findAny(argv[3])->applyMountStall();
        return 0;
    }
    if (cmd == "get" && argc == 5) {
        auto file = stateFile(argv[2], argv[3], argv[4]);
        if (!file)
            return 2;
        // Without a readable file nothing is printed and the code is 1. The defaults named in the
        // help text are not filled in, so a script can tell a knob that is not set from one that
        // holds a value.
        auto v = readFile(*file);
        if (!v)
            return 1;
        std::printf("%s\n", trim(*v).c_str());
        return 0;
    }
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // Reached for no command, an unknown command or a wrong argument count. The text goes to
    // stderr so that a script capturing stdout does not take it for a result.
    std::fputs(kHelp, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The tool is chosen by the last part of argv[0], which is the link's name when started
    // through a link: "/tmp/bin/ifuse" gives "ifuse". A name found through PATH may hold no slash
    // and is used whole. A name that matches no tool leads to the phone-sim commands.
    const char* slash = std::strrchr(argv[0], '/');
    const std::string name = slash ? slash + 1 : argv[0];
    if (name == "idevice_id")
        return runIdeviceId(argc, argv);
    if (name == "ideviceinfo")
        return runIdeviceInfo(argc, argv);
    if (name == "idevicepair")
        return runIdevicePair(argc, argv);
    if (name == "afcclient")
        return runAfcClient(argc, argv);
    if (name == "idevicebackup2")
        return runIdeviceBackup2(argc, argv);
    if (name == "ifuse")
        return runIfuse(argc, argv);
    return phoneSim(argc, argv);
}
