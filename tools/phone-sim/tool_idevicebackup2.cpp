// idevicebackup2 as Debian 12's libimobiledevice 1.3.0 prints it: a full
// backup with progress bars over time (Manifest.db with the real Files
// table, stored files under two-character folders), SIGINT handling, and
// switching backup encryption with the password as an argument or on
// standard input (-i). Which form the password came in is recorded in the
// phone folder ("password_form").
#include "sim.h"
#include "usage_texts.h"

#include <sqlite3.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace phonesim {

namespace {

// Plays a backup or encryption command against a simulated phone, with the messages and return
// codes that go with it. runIdeviceBackup2 parses the arguments, picks a phone and hands over to
// doBackup or doEncryption. doBackup takes its file list from backupContent, stores files under
// the names sha1Hex gives them, and passes the same list to writeManifest, so both derive the same
// identifiers. Phone settings choose where a run fails. The signal handler and doBackup share
// g_quit, which is set once and never cleared.
volatile sig_atomic_t g_quit = 0;

// Runs in signal context, where printf is not permitted, so it only sets the flag and calls write,
// which is async-signal-safe. The message bypasses stdio and can appear ahead of stdout text still
// in the buffer.
void onSignal(int) {
    g_quit = 1;
    const char msg[] = "Exiting...\n";
    [[maybe_unused]] auto n = ::write(2, msg, sizeof msg - 1);
}

// SHA-1, for the backup's file identifiers (SHA-1 of "domain-path").
std::string sha1Hex(const std::string& text) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string msg = text;
    // Taken before padding, since the count must cover the text alone. Padding then brings the
    // length to 56 modulo 64 so that eight length bytes complete a block: 3 bytes of text gain
    // 0x80 and 52 zeros, giving 56, then 64. A text of 56 bytes needs a second block and grows to
    // 128.
    const uint64_t bits = static_cast<uint64_t>(text.size()) * 8;
    msg += static_cast<char>(0x80);
    while (msg.size() % 64 != 56)
        msg += '\0';
    for (int s = 56; s >= 0; s -= 8)
        msg += static_cast<char>((bits >> s) & 0xFF);
    auto rol = [](uint32_t v, int n) { return (v << n) | (v >> (32 - n)); };
    for (size_t off = 0; off < msg.size(); off += 64) {
        uint32_t w[80];
        // The casts through uint8_t stop a byte of 0x80 or more, negative where char is signed,
        // from sign-extending into the upper bits of the word.
        for (int i = 0; i < 16; i++)
            w[i] = (uint32_t(uint8_t(msg[off + 4 * i])) << 24) | (uint32_t(uint8_t(msg[off + 4 * i + 1])) << 16) |
                   (uint32_t(uint8_t(msg[off + 4 * i + 2])) << 8) | uint32_t(uint8_t(msg[off + 4 * i + 3]));
        for (int i = 16; i < 80; i++)
            w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; i++) {
            uint32_t f, k;
            if (i < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
            else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
            else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
            else { f = b ^ c ^ d; k = 0xCA62C1D6; }
            const uint32_t t = rol(a, 5) + f + e + k + w[i];
            e = d; d = c; c = rol(b, 30); b = a; a = t;
        }
        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
    }
    char out[41];
    // Each word writes eight digits plus a null that the next word overwrites; the last null lands
    // in out[40], the end of the buffer. Zero padding keeps the result at 40 characters.
    for (int i = 0; i < 5; i++)
        std::snprintf(out + 8 * i, 9, "%08x", h[i]);
    return out;
}

// Scales by 1000, not 1024: 999 gives "999 Bytes", 1500 gives "1.5 KB", and 2500000 goes through
// 2500.0 to "2.5 MB". Division stops at TB, so larger sizes stay in that unit.
std::string formatSize(uint64_t n) {
    char buf[32];
    if (n < 1000) {
        std::snprintf(buf, sizeof buf, "%llu Bytes", static_cast<unsigned long long>(n));
        return buf;
    }
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double v = static_cast<double>(n) / 1000.0;
    int u = 0;
    while (v >= 1000.0 && u < 3) {
        v /= 1000.0;
        u++;
    }
    std::snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
    return buf;
}

// Draws 50 cells of two percent each and fills a cell once it is started: 49 gives 24.5, so cells
// 0 to 24 are filled, 25 in all. A value just above zero already shows one '='.
std::string bar(double percent) {
    std::string s = "[";
    for (int i = 0; i < 50; i++)
        s += i < percent / 2 ? '=' : ' ';
    return s + "]";
}

// The phone's overall percentage as the tool prints it after a request;
// not flushed (it arrives with the next bar, or at exit).
void printOverall(double percent) {
    std::printf("\r%s %3.0f%% Finished\n", bar(percent).c_str(), percent);
}

// Domain and relativePath, joined by '-', are hashed into the file's identifier, so changing
// either one moves the stored file and its manifest row.
struct BackupFile {
    std::string domain;
    std::string relativePath;
    std::string data;
};

// Builds the list in a fixed order, which the batch split and the "after" settings in doBackup
// depend on. The Photos databases come from the phone's media folder, and one that can't be read
// is left out, so the list holds 10 to 13 files.
std::vector<BackupFile> backupContent(const Phone& phone) {
    std::vector<BackupFile> files;
    const fs::path pd = phone.media() / "PhotoData";
    for (const char* name : {"Photos.sqlite", "Photos.sqlite-wal", "Photos.sqlite-shm"}) {
        if (auto data = readFile(pd / name))
            files.push_back({"CameraRollDomain", std::string("Media/PhotoData/") + name, *data});
    }
    const char* const others[][2] = {
        {"HomeDomain", "Library/Preferences/com.apple.springboard.plist"},
        {"HomeDomain", "Library/SMS/sms.db"},
        {"HomeDomain", "Library/AddressBook/AddressBook.sqlitedb"},
        {"HomeDomain", "Library/Calendar/Calendar.sqlitedb"},
        {"HomeDomain", "Library/Notes/notes.sqlite"},
        {"HomeDomain", "Library/Safari/Bookmarks.db"},
        {"WirelessDomain", "Library/Preferences/com.apple.commcenter.plist"},
        {"KeychainDomain", "keychain-backup.plist"},
        {"MediaDomain", "Library/SMS/Attachments/ab/12/IMG_0001.HEIC"},
        {"CameraRollDomain", "Media/PhotoData/AlbumsMetadata/0F1E2D3C.albummetadata"},
    };
    // The fixed seed makes sizes and bytes repeat from run to run. Sizes fall between 2000 and
    // 61999 bytes. Adding or moving an entry above shifts the random sequence for the entries
    // after it.
    std::mt19937 rng(7);
    for (const auto& o : others) {
        std::string data(2000 + rng() % 60000, '\0');
        for (auto& ch : data)
            ch = static_cast<char>(rng());
        files.push_back({o[0], o[1], data});
    }
    return files;
}

const char* plistHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n";

// Rows a hostile or broken phone could put in a manifest: a path ending in
// "..", a name that only starts like the database's, and a file identifier
// that climbs out of the backup folder. Each row with a well-formed
// identifier has a stored file.
struct ExtraRow {
    // Goes into the manifest as it stands; unlike an ordinary file's identifier, it is not derived
    // from the domain and path.
    std::string fileID;
    std::string relativePath;
};

// The third identifier contains slashes, so doBackup stores nothing for it, while writeManifest
// still inserts its row.
std::vector<ExtraRow> hostileRows() {
    return {
        {sha1Hex("hostile-1"), "Media/PhotoData/Photos.sqlite/.."},
        {sha1Hex("hostile-2"), "Media/PhotoData/Photos.sqlite.evil"},
        {"../../../../../../../../tmp/corvane-hostile-backup-row", "Media/PhotoData/Photos.sqlite-shm"},
    };
}

// Returns false when writing the file or a database step fails. The ok flag carries the first
// failure forward so that later statements are skipped, and closing without COMMIT discards the
// inserted rows. With encrypted set, files and extra are ignored.
bool writeManifest(const fs::path& path, const std::vector<BackupFile>& files, bool encrypted,
                   const std::vector<ExtraRow>& extra) {
    // A manifest from an earlier run has to go first, because CREATE TABLE would fail on a
    // database that already has these tables.
    fs::remove(path);
    if (encrypted) {
        // An encrypted backup's manifest is ciphertext, not a database.
        std::string data(8192, '\0');
        std::mt19937 rng(11);
        for (auto& ch : data)
            ch = static_cast<char>(rng());
        return writeFile(path, data);
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        // sqlite3_open normally hands back a handle even when it fails, and that handle still has
        // to be closed.
        sqlite3_close(db);
        return false;
    }
    // BEGIN comes last, so the inserts below share one transaction instead of each being committed
    // on its own.
    bool ok = sqlite3_exec(db,
                           "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER, file BLOB);"
                           "CREATE INDEX FilesDomainIdx ON Files(domain);"
                           "CREATE INDEX FilesRelativePathIdx ON Files(relativePath);"
                           "CREATE INDEX FilesFlagsIdx ON Files(flags);"
                           "CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB);"
                           "BEGIN;",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    // OR REPLACE matters because files in one folder add the same folder row: Media/PhotoData
    // comes up once per Photos file with the same fileID, and a plain INSERT would break the
    // primary key on the second.
    ok = ok && sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO Files VALUES (?, ?, ?, ?, ?)", -1, &st, nullptr) == SQLITE_OK;
    auto add = [&](const std::string& domain, const std::string& rel, int flags) {
        if (!ok)
            return;
        // doBackup names the stored file with the same hash, so the two places have to change
        // together.
        const std::string id = sha1Hex(domain + "-" + rel);
        // The statement must be reset after a step before new values can be bound.
        // SQLITE_TRANSIENT makes SQLite copy the strings; SQLITE_STATIC suits the literal, which
        // outlives the statement.
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, domain.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, rel.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, flags);
        sqlite3_bind_blob(st, 5, "bplist00", 8, SQLITE_STATIC);
        ok = sqlite3_step(st) == SQLITE_DONE;
    };
    for (const auto& f : files) {
        // A file's immediate parent gets a row with flags 2, the file itself one with flags 1.
        // Higher folders are not added, and a path without a slash, such as keychain-backup.plist,
        // has no folder row.
        const auto slash = f.relativePath.rfind('/');
        if (slash != std::string::npos)
            add(f.domain, f.relativePath.substr(0, slash), 2);
        add(f.domain, f.relativePath, 1);
    }
    for (const auto& row : extra) {
        if (!ok)
            break;
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, row.fileID.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, "CameraRollDomain", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, row.relativePath.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, 1);
        sqlite3_bind_blob(st, 5, "bplist00", 8, SQLITE_STATIC);
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    // Finalizing comes before sqlite3_close, which refuses to close a connection with live
    // statements. After an early failure st is still null, and finalizing null does nothing.
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Gives the low byte of the negated code, as a process status would show it: 207 becomes 49, 105
// becomes 151. The outer modulo turns 256 into 0 when the code is a multiple of 256.
int exitFor(int code) {
    return (256 - (code % 256)) % 256;
}

// What 1.3.0 does when the connection goes between two files: its receive
// loop takes every empty read as "the phone needs more time" and spins,
// printing nothing, until a signal sets its quit flag.
void spinUntilSignal() {
    // g_quit is volatile, so each pass reads it afresh and the handler's write ends the loop.
    while (!g_quit) {
    }
}

int doBackup(const Phone& phone, const std::string& dir, bool full) {
    const fs::path target = fs::path(dir) / phone.udid();
    // Must be read before Info.plist is written below, or each run would look incremental. It
    // affects only the messages; the same files are sent either way.
    const bool hadInfo = fs::exists(target / "Info.plist");
    // On a pipe stdout is block-buffered: these lines arrive only with the
    // first progress bar, which is flushed.
    std::printf("Started \"com.apple.mobilebackup2\" service on port %d.\n", 49152 + static_cast<int>(::getpid() % 10000));
    std::puts("Negotiated Protocol Version 2.1");
    if (hadInfo)
        std::puts("Reading Info.plist from backup.");
    std::puts("Starting backup...");
    if (full)
        std::puts("Enforcing full backup from device.");
    const bool encrypted = phone.get("encryption", "off") == "on";
    std::puts(encrypted ? "Backup will be encrypted." : "Backup will be unencrypted.");
    // Catches a signal that came in before this point, while nothing has been written to the
    // target folder yet.
    if (g_quit) {
        std::puts("Aborting as requested by user...");
        return 255;
    }
    if (phone.getInt("backup_refuse", 0) != 0) {
        std::puts("ERROR: Could not start backup process: device refused to start the backup process.");
        return 255;
    }
    std::puts("Requesting backup from device...");
    std::puts(hadInfo ? "Incremental backup mode." : "Full backup mode.");

    fs::create_directories(target);
    writeFile(target / "Info.plist", std::string(plistHeader) + "\t<key>Device Name</key>\n\t<string>" +
                                         phone.get("name", "iPhone") + "</string>\n\t<key>Unique Identifier</key>\n\t<string>" +
                                         phone.udid() + "</string>\n</dict>\n</plist>\n");
    // The state stays "new" until the last step rewrites it as "finished", so a run that stops
    // early can be told from a complete one.
    writeFile(target / "Status.plist", std::string(plistHeader) +
                                           "\t<key>IsFullBackup</key>\n\t<true/>\n\t<key>SnapshotState</key>\n\t<string>new</string>\n</dict>\n</plist>\n");

    const auto files = backupContent(phone);
    const long long step = phone.getInt("backup_step_ms", 40);
    // These three settings are compared with the number of files received, and -1 switches them
    // off. The test comes before each file: 0 stops ahead of the first, 2 after two, and a value
    // equal to the file count has no effect because the loop has ended.
    const long long failAfter = phone.getInt("backup_fail_after", -1);
    const long long cancelAfter = phone.getInt("backup_cancel_after", -1);
    const long long unplugAfter = phone.getInt("backup_unplug_after", -1);
    const long long deviceError = phone.getInt("backup_error", 0);
    // backup_encrypted_manifest alters the stored data and the manifest, while the message printed
    // above follows the encryption setting alone.
    const bool encryptedManifest = encrypted || phone.getInt("backup_encrypted_manifest", 0) != 0;
    const bool missingWal = phone.getInt("backup_missing_wal", 0) != 0;
    std::vector<ExtraRow> extra;
    if (phone.getInt("backup_hostile_rows", 0) != 0) {
        extra = hostileRows();
        for (const auto& row : extra) {
            if (row.fileID.find('/') != std::string::npos)
                continue;  // never written: it would lie outside the backup
            const fs::path stored = target / row.fileID.substr(0, 2) / row.fileID;
            fs::create_directories(stored.parent_path());
            writeFile(stored, "hostile manifest row\n");
        }
    }
    uint64_t allBytes = 0;
    for (const auto& f : files)
        allBytes += f.data.size();

    // The phone's own overall percentage, sent with each of its requests. The
    // tool prints it after it has handled a request (not flushed), once it is
    // above zero; the first request asks for files of an earlier backup.
    double overall = 0.1;
    printOverall(overall);
    int received = 0;
    auto aborted = [&](const char* why) {
        if (why)
            std::puts(why);
        std::printf("Received %d files from device.\n", received);
        std::puts("Backup Aborted.");
        return 255;
    };
    // Ended by a signal: the request in hand is finished off as usual.
    auto interrupted = [&]() {
        printOverall(overall);
        return aborted(nullptr);
    };

    // Three batches of files; each bar counts the bytes of its own batch.
    const size_t batches = 3;
    uint64_t before = 0;
    for (size_t b = 0; b < batches; b++) {
        // Each batch begins where the previous one ended, so no file is skipped or sent twice: 13
        // files split at 4 and 8, giving batches of 4, 4 and 5.
        const size_t from = files.size() * b / batches;
        const size_t to = files.size() * (b + 1) / batches;
        uint64_t total = 0;
        for (size_t i = from; i < to; i++)
            total += files[i].data.size();
        // Set to the value the batch will reach before its files arrive, so an interrupted batch
        // prints that figure too. Batches of 300, 200 and 500 bytes give 30, 50 and 100.
        overall = allBytes ? 100.0 * static_cast<double>(before + total) / static_cast<double>(allBytes) : 100.0;
        if (total > 0)
            std::puts("Receiving files");
        uint64_t done = 0;
        for (size_t i = from; i < to; i++) {
            if (g_quit)
                return interrupted();
            // The order of these checks decides which ending wins when several apply: signal, lost
            // connection, receive error, then cancel on the device. The attached state is asked
            // for again at each file, so a change during the run is noticed at the next one.
            if (!phone.attached() || (unplugAfter >= 0 && received >= unplugAfter)) {
                phone.detach();
                spinUntilSignal();
                return interrupted();
            }
            if (failAfter >= 0 && received >= failAfter)
                return aborted("ERROR: Could not receive from mobilebackup2 (-4)");
            if (cancelAfter >= 0 && received >= cancelAfter)
                return aborted("User has cancelled the backup process on the device.");
            const BackupFile& f = files[i];
            const std::string id = sha1Hex(f.domain + "-" + f.relativePath);
            const fs::path stored = target / id.substr(0, 2) / id;
            fs::create_directories(stored.parent_path());
            std::string data = f.data;
            // XOR with a constant changes the content but not its length, so the sizes shown in
            // the progress bar still hold.
            if (encryptedManifest)
                for (auto& ch : data)
                    ch = static_cast<char>(ch ^ 0x5A);
            // With backup_missing_wal the file still counts as received and keeps its manifest
            // row; only the stored copy is absent.
            if (!(missingWal && f.relativePath == "Media/PhotoData/Photos.sqlite-wal"))
                writeFile(stored, data);
            // The file arrives in chunks; the bar is rewritten and flushed
            // per chunk, and ends its line at 100 %.
            const uint64_t chunk = std::max<uint64_t>(1, f.data.size() / 2);
            for (uint64_t got = 0; got < f.data.size();) {
                got = std::min<uint64_t>(f.data.size(), got + chunk);
                const uint64_t now = done + got;
                const double pct = total ? std::min(100.0, 100.0 * static_cast<double>(now) / static_cast<double>(total)) : 100.0;
                std::printf("\r%s %3.0f%% (%s/%s)     ", bar(pct).c_str(), pct, formatSize(now).c_str(), formatSize(total).c_str());
                std::fflush(stdout);
                // This newline follows the flush, so on a pipe it waits in the buffer for the next
                // one.
                if (pct == 100.0)
                    std::putchar('\n');
                sleepMs(step);
            }
            done += f.data.size();
            received++;
        }
        before += total;
        printOverall(overall);
    }
    // A signal during the last file's chunks is not seen by the loop, so it is caught here, before
    // the backup can be marked finished.
    if (g_quit)
        return aborted(nullptr);
    // The files are already stored at this point, but no manifest is written and Status.plist
    // keeps the state "new".
    if (deviceError > 0) {
        const char* text = deviceError == 208 ? "Device locked" : deviceError == 105 ? "Insufficient free disk space" : "Backup error";
        std::printf("ErrorCode %lld: %s (MBErrorDomain/%lld)\n", deviceError, text, deviceError);
        std::printf("Received %d files from device.\n", received);
        std::printf("Backup Failed (Error Code %lld).\n", deviceError);
        return exitFor(static_cast<int>(deviceError));
    }
    writeManifest(target / "Manifest.db", files, encryptedManifest, extra);
    writeFile(target / "Manifest.plist", std::string(plistHeader) + "\t<key>IsEncrypted</key>\n\t<" +
                                             (encryptedManifest ? "true" : "false") + "/>\n</dict>\n</plist>\n");
    writeFile(target / "Status.plist", std::string(plistHeader) +
                                           "\t<key>IsFullBackup</key>\n\t<true/>\n\t<key>SnapshotState</key>\n\t<string>finished</string>\n</dict>\n</plist>\n");
    std::printf("Received %d files from device.\n", received);
    std::puts("Backup Successful.");
    return 0;
}

// Reads one password line as the real tool does: printable characters up to
// a newline, one '*' echoed per character. Without a newline it never ends.
std::string askPassword(const char* prompt) {
    std::fprintf(stderr, "%s: ", prompt);
    std::fflush(stderr);
    std::string pw;
    for (;;) {
        // Held as int so that EOF stays distinct from a byte and isprint gets a value it accepts.
        const int c = std::getchar();
        if (c == EOF)
            hangForever();
        if (c == '\n' || c == '\r')
            break;
        // Unprintable characters and those beyond 255 are dropped without a '*', so the stars
        // match the stored length.
        if (std::isprint(c) && pw.size() < 255) {
            pw += static_cast<char>(c);
            std::fputc('*', stderr);
        }
    }
    std::fputc('\n', stderr);
    return pw;
}

// Switches the phone's encryption setting, which doBackup reads on a later run. The current state
// is checked before the password, so asking for the state already in force fails without a prompt
// and without recording password_form.
int doEncryption(const Phone& phone, bool on, std::optional<std::string> password, bool interactive) {
    std::printf("Started \"com.apple.mobilebackup2\" service on port %d.\n", 49152 + static_cast<int>(::getpid() % 10000));
    std::puts("Negotiated Protocol Version 2.1");
    // Prompts go to stderr, so without this flush the lines above could show up after them when
    // stdout is a pipe.
    std::fflush(stdout);
    const bool isOn = phone.get("encryption", "off") == "on";
    if (on && isOn) {
        std::puts("ERROR: Backup encryption is already enabled. Aborting.");
        return 255;
    }
    if (!on && !isOn) {
        std::puts("ERROR: Backup encryption is not enabled. Aborting.");
        return 255;
    }
    // The form is recorded before the password is checked, so it stays set even if the two entries
    // differ or the phone reports an error.
    if (password) {
        phone.set("password_form", "argument");
    } else if (!interactive) {
        std::puts("ERROR: Can't get password input in non-interactive mode. Either pass password(s) on the command line, or enable interactive mode with -i or --interactive.");
        return 255;
    } else {
        phone.set("password_form", "stdin");
        if (on) {
            const std::string first = askPassword("Enter new backup password");
            const std::string second = askPassword("Enter new backup password (repeat)");
            if (first != second) {
                std::puts("ERROR: passwords don't match");
                std::puts("No backup password given. Aborting.");
                return 255;
            }
            password = first;
        } else {
            password = askPassword("Enter current backup password");
        }
    }
    std::printf("Please confirm %s the backup encryption by entering the passcode on the device.\n", on ? "enabling" : "disabling");
    std::fflush(stdout);
    const long long deviceError = phone.getInt("encryption_error", 0);
    if (deviceError > 0) {
        std::printf("ErrorCode %lld: Backup error (MBErrorDomain/%lld)\n", deviceError, deviceError);
        std::printf("Could not %s backup encryption.\n", on ? "enable" : "disable");
        return exitFor(static_cast<int>(deviceError));
    }
    // By now password holds a value, since each branch above filled it or returned. It is stored
    // before the switch goes on, so that a later request to disable has something to compare with.
    if (on) {
        phone.set("backup_password", *password);
        phone.set("encryption", "on");
        std::puts("Backup encryption has been enabled successfully.");
        return 0;
    }
    // A wrong password leaves encryption on and returns 49, from 256 - 207.
    if (*password != phone.get("backup_password")) {
        std::puts("ErrorCode 207: Invalid password (MBErrorDomain/207)");
        std::puts("Could not disable backup encryption.");
        return exitFor(207);
    }
    phone.set("encryption", "off");
    std::puts("Backup encryption has been disabled successfully.");
    return 0;
}

}  // namespace

// Words that match no branch are passed over in silence. The checks after parsing run in order:
// command, directory, phone, lockdown. Failures found here return 255; otherwise the result is
// that of doBackup or doEncryption.
int runIdeviceBackup2(int argc, char** argv) {
    std::string udid, command, dir, encArg;
    std::optional<std::string> password;
    bool full = false, interactive = false;
    bool badEncArg = false;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        // -s is accepted with its value unused. As the last word, with no value after it, either
        // option matches no branch and is passed over.
        if ((a == "-u" || a == "--udid" || a == "-s" || a == "--source") && i + 1 < argc) {
            if (a == "-u" || a == "--udid")
                udid = argv[i + 1];
            i++;
        } else if (a == "-i" || a == "--interactive") {
            interactive = true;
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage_idevicebackup2, stdout);
            return 0;
        } else if (a == "-v" || a == "--version") {
            std::puts("idevicebackup2 1.3.0");
            return 0;
        } else if (a == "-d" || a == "--debug" || a == "-n" || a == "--network") {
        } else if (a == "backup" && command.empty()) {
            // The first command wins and later words are read in its light: --full counts only
            // after backup, and in "backup backup" the second word becomes the directory.
            command = a;
        } else if (a == "--full" && command == "backup") {
            full = true;
        } else if (a == "encryption" && command.empty()) {
            command = a;
            if (i + 1 >= argc) {
                std::puts("No argument given for encryption command; requires either 'on' or 'off'.");
                std::fputs(kUsage_idevicebackup2, stdout);
                return 255;
            }
            // Both following words are consumed here, so -i has to come before them: "-i
            // encryption on" prompts, whereas "encryption on -i" takes "-i" as the password.
            encArg = argv[++i];
            if (encArg != "on" && encArg != "off") {
                std::printf("Invalid argument '%s' for encryption command; must be either 'on' or 'off'.\n", encArg.c_str());
                // Only noted here; the return comes after the phone lookup and lockdown, so a
                // missing phone is reported as well.
                badEncArg = true;
            } else if (i + 1 < argc) {
                // The word after on/off is the password, whatever it is.
                password = std::string(argv[++i]);
            }
        } else if (command == "backup" && dir.empty() && !a.empty() && a[0] != '-') {
            dir = a;
        }
    }
    if (command.empty()) {
        std::puts("No command specified.");
        std::fputs(kUsage_idevicebackup2, stdout);
        return 255;
    }
    if (command == "backup") {
        if (dir.empty()) {
            std::puts("No target backup directory specified.");
            std::fputs(kUsage_idevicebackup2, stdout);
            return 255;
        }
        // The directory itself must exist already; doBackup creates only what lies below it,
        // starting with a folder named after the UDID.
        if (!fs::is_directory(dir)) {
            std::printf("ERROR: Backup directory \"%s\" does not exist!\n", dir.c_str());
            return 255;
        }
    }
    const Root root = Root::fromEnv();
    std::optional<Phone> phone;
    if (udid.empty()) {
        auto list = root.attached();
        if (!list.empty())
            phone = list.front();
    } else {
        phone = root.find(udid);
    }
    // countCall runs only once a phone was found, since || stops early, and a false result is
    // reported exactly like an absent phone.
    if (!phone || !phone->countCall()) {
        if (udid.empty())
            std::puts("No device found.");
        else
            std::printf("No device found with udid %s.\n", udid.c_str());
        return 255;
    }
    // Installed before the delay so that a signal during it sets g_quit instead of ending the
    // process, and doBackup can then stop with its own abort message.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGQUIT, onSignal);
    phone->applyDelayAndHang("idevicebackup2");
    if (command == "backup")
        std::printf("Backup directory is \"%s\"\n", dir.c_str());
    const int err = phone->lockdown();
    if (err != 0) {
        std::printf("ERROR: Could not connect to lockdownd, error code %d\n", err);
        return 255;
    }
    if (badEncArg)
        return 255;
    if (command == "backup")
        return doBackup(*phone, dir, full);
    return doEncryption(*phone, encArg == "on", password, interactive);
}

}  // namespace phonesim
