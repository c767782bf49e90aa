// afcclient as libimobiledevice 1.4.0 prints it, over a phone folder's
// media tree. Command results never change the exit code; failures are
// stdout lines beginning "Error: ".
#include "sim.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace phonesim {

namespace {

// AFC status codes used here (include/libimobiledevice/afc.h).
constexpr int kAfcReadError = 4;
constexpr int kAfcNotFound = 8;
constexpr int kAfcMuxError = 30;
constexpr int kAfcDirNotEmpty = 33;

// Codes without a case, -1 among them, give "Unknown Error"; handleDevinfo relies on that for its
// message.
const char* afcText(int err) {
    switch (err) {
    case kAfcReadError: return "Read error";
    case kAfcNotFound: return "Not found";
    case kAfcMuxError: return "MUX error";
    case kAfcDirNotEmpty: return "Directory not empty";
    case 10: return "Permission denied";
    default: return "Unknown Error";
    }
}

// The defaults describe a plain file with zero size, links and time. They are what printFileInfo
// shows when stat fails, so a new field needs a default that can be printed.
struct AfcStat {
    bool ok = false;
    bool isDir = false;
    bool isLink = false;
    char kind = '-';  // for the long listing: '-', 'f', 'b', 'c', 's'
    const char* ifmt = "S_IFREG";
    unsigned nlink = 0;
    long long size = 0;
    long long blocks = 0;
    long long mtimeNs = 0;
};

// Keeps a reference to the phone, not a copy, so the Phone must outlive this object. The media
// root is worked out once, in the constructor.
class Afc {
public:
    explicit Afc(const Phone& phone) : m_phone(phone), m_root(phone.media()) {}

    // Maps an absolute phone path onto the media tree; ".." never climbs
    // above the media root.
    fs::path local(const std::string& phonePath) const {
        // Resolves "." and ".." as text before the disk is touched: "/DCIM/../../x" pushes DCIM,
        // pops it, ignores the second ".." and ends as x directly under the media root. Empty
        // parts from doubled or ending slashes are dropped.
        std::vector<std::string> parts;
        size_t i = 0;
        // The bound includes size() so that the part after the last slash is handled even when it
        // is empty; i then becomes size() + 1 and the loop ends.
        while (i <= phonePath.size()) {
            size_t j = phonePath.find('/', i);
            if (j == std::string::npos)
                j = phonePath.size();
            const std::string comp = phonePath.substr(i, j - i);
            if (comp == "..") {
                if (!parts.empty())
                    parts.pop_back();
            } else if (!comp.empty() && comp != ".") {
                parts.push_back(comp);
            }
            i = j + 1;
        }
        fs::path p = m_root;
        for (const auto& c : parts)
            p /= c;
        return p;
    }

    AfcStat stat(const std::string& phonePath) const {
        AfcStat st;
        struct stat sb {};
        const fs::path p = local(phonePath);
        // lstat describes a symbolic link itself, not its target. On failure the caller gets the
        // defaults with ok still false.
        if (::lstat(p.c_str(), &sb) != 0)
            return st;
        st.ok = true;
        // Whole seconds are widened to long long before the multiplication, so that seconds and
        // nanoseconds fit in one count.
        st.mtimeNs = static_cast<long long>(sb.st_mtim.tv_sec) * 1000000000LL + sb.st_mtim.tv_nsec;
        if (S_ISDIR(sb.st_mode)) {
            st.isDir = true;
            st.ifmt = "S_IFDIR";
            long long entries = 0;
            if (DIR* d = ::opendir(p.c_str())) {
                while (dirent* e = ::readdir(d)) {
                    // The host lists "." and "..", but the size formula below counts real entries
                    // only.
                    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
                        continue;
                    ++entries;
                }
                ::closedir(d);
            }
            // The phone's file system (APFS) reports 64 bytes plus 32 per
            // entry, and two links plus one per entry.
            st.size = 64 + 32 * entries;
            // Three entries give a size of 64 + 96 = 160 and 5 links. A directory that cannot be
            // opened counts as empty: 64 and 2.
            st.nlink = static_cast<unsigned>(2 + entries);
        } else {
            st.nlink = static_cast<unsigned>(sb.st_nlink);
            st.size = sb.st_size;
            if (S_ISLNK(sb.st_mode)) {
                st.isLink = true;
                st.ifmt = "S_IFLNK";
            } else if (S_ISFIFO(sb.st_mode)) {
                st.kind = 'f';
                st.ifmt = "S_IFIFO";
            } else if (S_ISBLK(sb.st_mode)) {
                st.kind = 'b';
                st.ifmt = "S_IFBLK";
            } else if (S_ISCHR(sb.st_mode)) {
                st.kind = 'c';
                st.ifmt = "S_IFCHR";
            } else if (S_ISSOCK(sb.st_mode)) {
                st.kind = 's';
                st.ifmt = "S_IFSOCK";
            }
        }
        // Rounds up to whole 4096-byte units and counts each as 8 blocks of 512 bytes: 5000 bytes
        // take 2 units, so 16 blocks, and 0 bytes take none.
        st.blocks = (st.size + 4095) / 4096 * 8;
        return st;
    }

    // Directory entries in the phone's order; -1 on success, else an AFC
    // error (a file gives "read error", as the phone answers).
    int readDir(const std::string& phonePath, std::vector<std::string>& names) const {
        const fs::path p = local(phonePath);
        struct stat sb {};
        // A missing path and a path that is not a directory must stay distinct, because handleList
        // reports the first as an error and turns the second into a listing of that one item.
        if (::lstat(p.c_str(), &sb) != 0)
            return kAfcNotFound;
        if (!S_ISDIR(sb.st_mode))
            return kAfcReadError;
        DIR* d = ::opendir(p.c_str());
        if (!d)
            return kAfcReadError;
        while (dirent* e = ::readdir(d))
            names.emplace_back(e->d_name);
        ::closedir(d);
        // Sorting by byte value makes the output independent of the host's directory order. "."
        // and ".." are still in the list, so callers have to skip them.
        std::sort(names.begin(), names.end());
        return -1;
    }

    const Phone& phone() const { return m_phone; }

private:
    const Phone& m_phone;
    fs::path m_root;
};

// The shell's working directory on the phone, shared by all commands in this process. It always
// starts with '/', and only handleCd changes it.
std::string curdir = "/";

// Joins text only and leaves "." and ".." for Afc::local to resolve. The root is a special case so
// that "a" becomes "/a" and not "//a"; from "/DCIM" it becomes "/DCIM/a".
std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    return curdir == "/" ? "/" + path : curdir + "/" + path;
}

// Returns a pointer into the caller's string, so it is valid only while that string lives
// unchanged. "/DCIM/a.jpg" gives "a.jpg", and a path that ends in a slash gives an empty name.
const char* basenameOf(const std::string& path) {
    const auto pos = path.rfind('/');
    return path.c_str() + (pos == std::string::npos ? 0 : pos + 1);
}

// Help that was asked for goes to stdout, and help after a bad option goes to stderr, so that
// errors do not mix with normal output.
void printUsage(const char* argv0, bool isError) {
    FILE* out = isError ? stderr : stdout;
    const char* name = std::strrchr(argv0, '/');
    std::fprintf(out, "Usage: %s [OPTIONS]\n", name ? name + 1 : argv0);
    std::fputs("\n"
               "Interact with AFC/HouseArrest service on a connected device.\n"
               "\n"
               "OPTIONS:\n"
               "  -u, --udid UDID       target specific device by UDID\n"
               "  -n, --network         connect to network device (not recommended!)\n"
               "  --container <appid>   Access container of given app\n"
               "  --documents <appid>   Access Documents directory of given app\n"
               "  -h, --help            prints usage information\n"
               "  -d, --debug           enable communication debugging\n"
               "  -v, --version         prints version information\n"
               "\n",
               out);
    std::fputs("\n"
               "Homepage:    <https://libimobiledevice.org>\n"
               "Bug Reports: <https://github.com/libimobiledevice/libimobiledevice/issues>\n",
               out);
}

// Both forms print the same six values. AfcStat holds one time, so the birth time repeats the
// modification time.
void printJsonStat(const AfcStat& st, bool plain) {
    if (plain) {
        std::printf("st_size: %lld\nst_blocks: %lld\nst_nlink: %u\nst_ifmt: %s\nst_mtime: %lld\nst_birthtime: %lld\n",
                    st.size, st.blocks, st.nlink, st.ifmt, st.mtimeNs, st.mtimeNs);
        return;
    }
    std::printf("{\n  \"st_size\": %lld,\n  \"st_blocks\": %lld,\n  \"st_nlink\": %u,\n  \"st_ifmt\": \"%s\",\n"
                "  \"st_mtime\": %lld,\n  \"st_birthtime\": %lld\n}\n",
                st.size, st.blocks, st.nlink, st.ifmt, st.mtimeNs, st.mtimeNs);
}

void printFileInfo(const Afc& afc, const std::string& path, bool verbose) {
    const AfcStat st = afc.stat(path);  // unreadable attributes print as zeros
    if (verbose) {
        // The permission bits are fixed text and do not reflect the host file's mode; only the
        // first character follows the type.
        if (st.isDir)
            std::fputs("drwxr-xr-x", stdout);
        else if (st.isLink)
            std::fputs("lrwxrwxrwx", stdout);
        else
            std::printf("%crw-r--r--", st.ok ? st.kind : '-');
        char timebuf[64];
        // The division drops the nanoseconds. A failed stat leaves 0 here, which prints as the
        // start of the Unix epoch in local time.
        const time_t t = static_cast<time_t>(st.mtimeNs / 1000000000LL);
        std::strftime(timebuf, sizeof timebuf, "%d %h %Y %H:%M:%S", std::localtime(&t));
        std::printf(" %4d mobile mobile %10lld %s ", static_cast<int>(st.nlink), st.size, timebuf);
    }
    std::printf("%s\n", basenameOf(path));
}

void handleDevinfo(const Afc& afc, int argc, char** argv) {
    const bool plain = argc > 0 && !std::strcmp(argv[0], "--plain");
    // The answer is a prepared text in the phone's "info" folder. It is written by length, so its
    // bytes reach stdout unchanged.
    const auto text = readFile(afc.phone().dir() / "info" / (plain ? "afc_devinfo.txt" : "afc_devinfo.json"));
    if (text)
        std::fwrite(text->data(), 1, text->size(), stdout);
    else
        std::printf("Error: Failed to get device info: %s (%d)\n", afcText(-1), -1);
}

// The path comes first and "--plain" counts only as the second argument. Errors repeat the path as
// typed, not the absolute one.
void handleInfo(const Afc& afc, int argc, char** argv) {
    if (argc < 1) {
        std::puts("Error: Missing PATH.");
        return;
    }
    const AfcStat st = afc.stat(absolutePath(argv[0]));
    if (!st.ok) {
        std::printf("Error: Failed to get file info for %s: %s (%d)\n", argv[0], afcText(kAfcNotFound), kAfcNotFound);
        return;
    }
    printJsonStat(st, argc > 1 && !std::strcmp(argv[1], "--plain"));
}

void handleList(const Afc& afc, int argc, char** argv) {
    std::string path = curdir;
    bool verbose = false;
    if (argc >= 1) {
        if (!std::strcmp(argv[0], "-l")) {
            verbose = true;
            // Only with exactly one argument after "-l" is a path taken; a bare "ls -l" lists the
            // current directory.
            if (argc == 2)
                path = argv[1];
        } else {
            path = argv[0];
        }
    }
    const std::string abs = absolutePath(path);
    std::vector<std::string> names;
    const int err = afc.readDir(abs, names);
    // This is how a single file gets listed: readDir answers "read error" for anything that is not
    // a directory, and the path itself is then printed as one line.
    if (err == kAfcReadError) {
        printFileInfo(afc, abs, verbose);
        return;
    }
    // readDir returns -1 on success, so the test has to be for zero and above, not for non-zero.
    if (err >= 0) {
        std::printf("Error: Failed to list '%s': %s (%d)\n", path.c_str(), afcText(err), err);
        return;
    }
    const bool isRoot = abs == "/";
    for (const auto& n : names) {
        if (n == "." || n == "..")
            continue;
        // At the root the name is joined without the extra slash, which would give "//DCIM".
        printFileInfo(afc, isRoot ? "/" + n : abs + "/" + n, verbose);
    }
}

void handleRemove(const Afc& afc, int argc, char** argv) {
    bool recursive = false, force = false;
    int i = 0;
    // Options end at the first argument that is not one. "--" ends them explicitly, so that a name
    // such as "-r" can still be removed.
    for (; i < argc; i++) {
        if (!std::strcmp(argv[i], "--")) {
            i++;
            break;
        } else if (!std::strcmp(argv[i], "-r")) {
            recursive = true;
        } else if (!std::strcmp(argv[i], "-f")) {
            force = true;
        } else if (!std::strcmp(argv[i], "-rf") || !std::strcmp(argv[i], "-fr")) {
            recursive = force = true;
        } else {
            break;
        }
    }
    // Only "-r" without "-f" asks. A plain rm does not need to, since it refuses directories that
    // are not empty.
    if (recursive && !force) {
        std::fputs("WARNING: This operation will remove all contents of the given path(s). Continue? [y/N] ", stdout);
        std::fflush(stdout);
        int ch = std::getchar();
        // Only a small 'y' as the very first character agrees. The rest of the line is read away
        // so that the interactive shell does not take it for the next command.
        bool yes = ch == 'y';
        while (ch != EOF && ch != '\n' && ch != '\r')
            ch = std::getchar();
        if (ch == EOF && !yes)
            hangForever();  // the real prompt spins on end of input
        if (!yes) {
            std::puts("Aborted.");
            return;
        }
    }
    for (; i < argc; i++) {
        const fs::path p = afc.local(absolutePath(argv[i]));
        int err = -1;
        std::error_code ec;
        // symlink_status does not follow links, so a link whose target is missing still counts as
        // existing, and a link to a directory is removed as a link. The non-empty check below
        // therefore applies to real directories only.
        const auto status = fs::symlink_status(p, ec);
        if (ec || !fs::exists(status)) {
            err = kAfcNotFound;
        } else if (fs::is_directory(status) && !recursive && !fs::is_empty(p, ec)) {
            err = kAfcDirNotEmpty;
        } else if (recursive) {
            fs::remove_all(p, ec);
        } else {
            fs::remove(p, ec);
        }
        if (err >= 0)
            std::printf("Error: Failed to remove '%s': %s (%d)\n", argv[i], afcText(err), err);
    }
}

// A path knob ("zero_read", "short_read"): 1 or "all" for every file, else
// one phone path.
bool pathKnobApplies(const Phone& phone, const char* knob, const std::string& src) {
    const std::string v = phone.get(knob);
    // The comparison is plain text against the absolute phone path, so a knob naming one file must
    // hold it in full, as in "/DCIM/a.jpg". A missing knob reads as empty and applies to nothing.
    return v == "1" || v == "all" || (!v.empty() && v == src);
}

// Copies up to `size` bytes from `in` to `out` inside the kernel, the way cp
// does; returns how many it copied (0 when the file systems do not allow it).
// Both file offsets move past the copied bytes.
uint64_t copyInKernel(int in, int out, uint64_t size) {
    uint64_t copied = 0;
    while (copied < size) {
        // One call may copy less than asked, hence the loop. Zero means the end of the input and a
        // negative value a refusal; either way the count so far stands, and the caller can go on
        // from the same offsets.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size - copied, 0);
        if (n <= 0)
            break;
        copied += static_cast<uint64_t>(n);
    }
    return copied;
}

// Ends the process by signal, so that a parent sees death by SIGINT and not an exit code. Output
// is flushed first because such a death skips the stdio cleanup, and the default action is
// restored in case SIGINT was ignored or handled. The last call keeps the promise not to return.
[[noreturn]] void pulledOut() {
    std::fputs("\n[disconnected]\n", stdout);
    std::fflush(stdout);
    std::signal(SIGINT, SIG_DFL);
    ::kill(::getpid(), SIGINT);
    hangForever();
}

bool getSingleFile(const Afc& afc, const std::string& src, const std::string& dst, uint64_t size, bool force) {
    const fs::path from = afc.local(src);
    // The source is opened before the local path is looked at, so a missing phone file creates
    // nothing locally and is reported first.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        std::printf("Error: Failed to open file '%s': %s (%d)\n", src.c_str(), afcText(kAfcNotFound), kAfcNotFound);
        return false;
    }
    struct stat lst {};
    // lstat makes a local symbolic link count as an existing file even when its target is missing.
    if (::lstat(dst.c_str(), &lst) == 0 && !force) {
        std::printf("Error: Failed to overwrite existing file without '-f' option: %s\n", dst.c_str());
        ::close(in);
        return false;
    }
    // Creates or empties the local file, so from here on an interrupted transfer leaves a partial
    // file behind.
    FILE* out = std::fopen(dst.c_str(), "wb");
    if (!out) {
        std::printf("Error: Failed to open local file '%s': %s\n", dst.c_str(), std::strerror(errno));
        ::close(in);
        return false;
    }
    const Phone& phone = afc.phone();
    // With "zero_read" both copy paths below are skipped: the local file stays empty and the call
    // still reports success.
    const bool zero = pathKnobApplies(phone, "zero_read", src);
    // A read that ends half-way without a word, as if the file were whole.
    const uint64_t deliver = pathKnobApplies(phone, "short_read", src) ? size / 2 : size;
    const long long kbps = phone.getInt("read_kbps", 0);
    // A throttled read uses 64 KiB pieces instead of 1 MiB, so that the waits are short and the
    // output grows more evenly.
    const size_t bufsize = kbps > 0 ? 0x10000 : 0x100000;
    std::vector<char> buf(bufsize);
    // Progress is printed only for files larger than 4 MiB.
    const bool progress = size > 0x400000;
    const auto t1 = std::chrono::steady_clock::now();
    uint64_t total = 0;
    int lastprog = 0;
    bool ok = true;
    // No knob shapes this read: copy like cp does, so that benchmarks see
    // the cost of the application rather than of this stand-in. Whatever
    // the kernel does not copy, the loop below reads.
    if (!zero && kbps <= 0 && deliver == size && phone.getInt("unplug_after_bytes", -1) < 0) {
        // The kernel copy writes through the descriptor and bypasses the FILE buffer, so nothing
        // may be waiting in that buffer when it starts.
        std::fflush(out);
        total = copyInKernel(in, ::fileno(out), size);
        // The byte limit is off on this path, so the call is made for its side effect: the phone's
        // "bytes" total has to include these bytes as well.
        phone.allowBytes(total);
        if (progress && total > 0) {
            const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
            // A copy can finish within the clock's resolution; the lower bound on the seconds
            // prevents a division by zero.
            std::printf("\r%d%% (%0.1f MB/s)   ", static_cast<int>(static_cast<double>(total) / static_cast<double>(size) * 100.0),
                        static_cast<double>(total) / 1048576.0 / std::max(secs, 1e-6));
        }
    }
    // Starts at whatever the kernel copy reached, since both file offsets have moved along with
    // total. After a complete kernel copy the loop does not run.
    while (!zero && total < deliver) {
        // The request is capped at what is left to deliver, so "short_read" stops exactly on its
        // mark: a 10-byte file yields 5 bytes.
        ssize_t n = ::read(in, buf.data(), static_cast<size_t>(std::min<uint64_t>(bufsize, deliver - total)));
        if (n <= 0)
            break;
        // Bytes are booked before they are written. When the limit falls inside this piece, only
        // the allowed part is written, so the local file ends at the point where the phone was
        // pulled out.
        const uint64_t allowed = phone.allowBytes(static_cast<uint64_t>(n));
        if (allowed > 0)
            std::fwrite(buf.data(), 1, allowed, out);
        total += allowed;
        if (allowed < static_cast<uint64_t>(n)) {
            // pulledOut does not return and ends the process by signal, so the file must be closed
            // here or its buffered bytes would be lost.
            std::fclose(out);
            if (progress)
                std::puts("");
            std::printf("Error: Failed to read from file '%s': %s (%d)\n", src.c_str(), afcText(kAfcMuxError), kAfcMuxError);
            pulledOut();
        }
        // Waits as long as the piece should take at the set rate: 65536 bytes at 64 KiB per second
        // give 65536000 / 65536 = 1000 ms. The time spent reading is not subtracted.
        if (kbps > 0)
            sleepMs(static_cast<long long>(n) * 1000 / (kbps * 1024));
        if (progress) {
            // The percentage refers to the full size, not to the part to be delivered, so a
            // shortened read stops at about 50%. A line is printed only when the whole percent
            // rises.
            const int prog = static_cast<int>(static_cast<double>(total) / static_cast<double>(size) * 100.0);
            if (prog > lastprog) {
                const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
                std::printf("\r%d%% (%0.1f MB/s)   ", prog, static_cast<double>(total) / 1048576.0 / secs);
                std::fflush(stdout);
                lastprog = prog;
            }
        }
    }
    if (progress)
        std::puts("");
    ::close(in);
    std::fclose(out);
    return ok;
}

// Copies a file, or a directory by calling itself for each entry. The local directory is made
// before its contents, and the first failure stops the whole copy, leaving what has already
// arrived.
bool getFile(const Afc& afc, const std::string& src, const std::string& dst, bool force, bool recursive) {
    const AfcStat st = afc.stat(src);
    if (!st.ok) {
        std::printf("Error: Failed to read from file '%s': %s (%d)\n", src.c_str(), afcText(kAfcNotFound), kAfcNotFound);
        return false;
    }
    if (!st.isDir)
        return getSingleFile(afc, src, dst, static_cast<uint64_t>(st.size), force);
    if (!recursive) {
        std::printf("Error: Failed to get a directory without '-r' option: %s\n", src.c_str());
        return false;
    }
    std::vector<std::string> names;
    afc.readDir(src, names);
    struct stat sb {};
    // An existing local directory is merged into when force is set. The same test runs at every
    // level, so without "-f" a nested directory that already exists stops the copy too.
    if (::lstat(dst.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode)) {
        if (!force) {
            std::printf("Error: Failed to write into existing directory without '-f': %s\n", dst.c_str());
            return false;
        }
    } else if (::mkdir(dst.c_str(), 0755) != 0) {
        std::printf("Error: Failed to create directory '%s': %s\n", dst.c_str(), std::strerror(errno));
        return false;
    }
    for (const auto& n : names) {
        if (n == "." || n == "..")
            continue;
        const std::string from = src == "/" ? "/" + n : src + "/" + n;
        // force and recursive are handed down unchanged, so each file below follows the same
        // overwrite rule as the top level.
        if (!getFile(afc, from, dst + "/" + n, force, recursive))
            return false;
    }
    return true;
}

void handleGet(const Afc& afc, int argc, char** argv) {
    if (argc < 1) {
        std::puts("Error: Invalid number of arguments");
        return;
    }
    bool force = false, recursive = false;
    int i = 0;
    // Same option rules as in handleRemove: options stop at the first other argument or after
    // "--".
    for (; i < argc; i++) {
        if (!std::strcmp(argv[i], "--")) {
            i++;
            break;
        } else if (!std::strcmp(argv[i], "-r")) {
            recursive = true;
        } else if (!std::strcmp(argv[i], "-f")) {
            force = true;
        } else if (!std::strcmp(argv[i], "-rf") || !std::strcmp(argv[i], "-fr")) {
            recursive = force = true;
        } else {
            break;
        }
    }
    // Removes one ending slash but leaves "/" alone. Without it, "DCIM/" would have an empty base
    // name, and so no local name.
    auto stripSlash = [](std::string s) {
        if (s.size() > 1 && s.back() == '/')
            s.pop_back();
        return s;
    };
    std::string src, dst;
    if (argc - i == 1) {
        const std::string tmp = stripSlash(argv[i]);
        src = absolutePath(tmp);
        // With no local path given, the last part of the phone path becomes a name in the
        // process's own working directory.
        dst = basenameOf(tmp);
    } else if (argc - i == 2) {
        src = absolutePath(stripSlash(argv[i]));
        dst = stripSlash(argv[i + 1]);
    } else {
        std::puts("Error: Invalid number of arguments");
        return;
    }
    struct stat sb {};
    // As with cp, an existing local directory receives the item under its own name: "/DCIM/a.jpg"
    // into "out" becomes "out/a.jpg". It also means that a second "get -r /DCIM" from the same
    // place writes to "DCIM/DCIM".
    if (::lstat(dst.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode))
        dst = (dst == "/" ? "/" : dst + "/") + basenameOf(src);
    getFile(afc, src, dst, force, recursive);
}

void handleMkdir(const Afc& afc, int argc, char** argv) {
    for (int i = 0; i < argc; i++) {
        std::error_code ec;
        // Missing parents are created as well, and a directory that already exists is not an
        // error. Each path is tried on its own, so one failure does not stop the rest.
        fs::create_directories(afc.local(absolutePath(argv[i])), ec);
        if (ec)
            std::printf("Error: Failed to create directory '%s': %s (%d)\n", argv[i], afcText(10), 10);
    }
}

void handleRename(const Afc& afc, int argc, char** argv) {
    if (argc != 2) {
        std::puts("Error: Invalid number of arguments");
        return;
    }
    std::error_code ec;
    // Both sides are mapped onto the media tree. The host's rename replaces an existing target
    // file, and whatever goes wrong is reported as "Not found".
    fs::rename(afc.local(absolutePath(argv[0])), afc.local(absolutePath(argv[1])), ec);
    if (ec)
        std::printf("Error: Failed to rename '%s' -> '%s': %s (%d)\n", argv[0], argv[1], afcText(kAfcNotFound), kAfcNotFound);
}

void handleHelp() {
    std::puts("Available commands:");
    std::puts("help - print list of available commands");
    std::puts("devinfo - print device information");
    std::puts("info PATH - print file attributes of file at PATH");
    std::puts("ls [-l] PATH - print directory contents of PATH");
    std::puts("mv OLD NEW - rename file OLD to NEW");
    std::puts("mkdir PATH - create directory at PATH");
    std::puts("ln [-s] FILE [LINK] - create a (symbolic) link to file named LINKNAME");
    std::puts("        NOTE: This feature has been disabled in newer versions of iOS.");
    std::puts("rm PATH - remove item at PATH");
    std::puts("get [-rf] PATH [LOCALPATH] - transfer file at PATH from device to LOCALPATH");
    std::puts("put [-rf] LOCALPATH [PATH] - transfer local file at LOCALPATH to device at PATH");
    std::puts("");
}

void handleCd(const Afc& afc, int argc, char** argv) {
    if (argc != 1) {
        std::puts("Error: Invalid number of arguments");
        return;
    }
    const std::string arg = argv[0];
    if (arg == ".")
        return;
    // Only the bare argument ".." is cut off as text: "/DCIM/100" becomes "/DCIM", and "/DCIM"
    // becomes "/". A longer path keeps its dots in curdir, and Afc::local resolves them at each
    // use.
    if (arg == "..") {
        const auto pos = curdir.rfind('/');
        curdir = pos == 0 || pos == std::string::npos ? "/" : curdir.substr(0, pos);
        return;
    }
    std::string path = absolutePath(arg);
    const AfcStat st = afc.stat(path);
    if (!st.ok) {
        std::printf("Error: Failed to get file info for %s: %s (%d)\n", path.c_str(), afcText(kAfcNotFound), kAfcNotFound);
        return;
    }
    // stat does not follow links, so a symbolic link to a directory is turned down here as well.
    if (!st.isDir) {
        std::printf("Error: '%s' is not a valid directory\n", path.c_str());
        return;
    }
    // Ending slashes are removed so that later joins do not double them and ".." cuts off a real
    // name, but the root keeps its one slash.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    curdir = path;
}

// Returns false for the commands that end the interactive shell.
bool processArgs(const Afc& afc, int argc, char** argv) {
    // The caller must pass at least the command name. Handlers receive only the arguments after
    // it, so their argc can be 0.
    const std::string cmd = argv[0];
    if (cmd == "q" || cmd == "quit" || cmd == "exit")
        return false;
    if (cmd == "help")
        handleHelp();
    else if (cmd == "devinfo" || cmd == "deviceinfo")
        handleDevinfo(afc, argc - 1, argv + 1);
    else if (cmd == "info")
        handleInfo(afc, argc - 1, argv + 1);
    else if (cmd == "ls" || cmd == "list")
        handleList(afc, argc - 1, argv + 1);
    else if (cmd == "mv" || cmd == "rename")
        handleRename(afc, argc - 1, argv + 1);
    else if (cmd == "mkdir")
        handleMkdir(afc, argc - 1, argv + 1);
    else if (cmd == "rm" || cmd == "remove")
        handleRemove(afc, argc - 1, argv + 1);
    else if (cmd == "get")
        handleGet(afc, argc - 1, argv + 1);
    else if (cmd == "pwd")
        std::printf("%s\n", curdir.c_str());
    else if (cmd == "cd")
        handleCd(afc, argc - 1, argv + 1);
    else
        std::printf("Unknown command '%s'. Type 'help' to get a list of available commands.\n", cmd.c_str());
    return true;
}

// The shell's quoting rules: "…", '…', and backslash before a quote,
// backslash or space.
bool parseCmdline(const std::string& line, std::vector<std::string>& out) {
    size_t pos = 0;
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos])))
        pos++;
    std::string cur;
    char quote = 0;
    for (;;) {
        // A zero character stands for the end of the line, so the last word is finished by the
        // same branch as the others.
        const char ch = pos < line.size() ? line[pos] : '\0';
        // Escapes are handled before quotes, so they work inside quoted text too, and an escaped
        // quote does not open or close anything.
        if (ch == '\\') {
            const char next = pos + 1 < line.size() ? line[pos + 1] : '\0';
            if (next == '"' || next == '\'' || next == '\\' || next == ' ') {
                cur += next;
                pos += 2;
                continue;
            }
            std::puts("Error: Invalid escape sequence");
            return false;
        }
        if (ch == '"' || ch == '\'') {
            quote = quote ? 0 : ch;
            pos++;
            continue;
        }
        if (ch == '\0' || (!quote && std::isspace(static_cast<unsigned char>(ch)))) {
            if (ch == '\0' && quote) {
                std::printf("Error: Unmatched `%c`\n", quote);
                return false;
            }
            // An empty line also arrives here and yields one empty word, which interactive has to
            // skip.
            out.push_back(cur);
            cur.clear();
            if (ch == '\0')
                return true;
            while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos])))
                pos++;
            continue;
        }
        cur += ch;
        pos++;
    }
}

void interactive(const Afc& afc) {
    for (;;) {
        // Long paths are cut from the left: the prompt shows the last 56 characters.
        std::string shown = curdir.size() > 56 ? curdir.substr(curdir.size() - 56) : curdir;
        std::printf("\x1b[0;30m\x1b[47mafc:\x1b[m\x1b[1;33m\x1b[44m%s\x1b[m > ", shown.c_str());
        std::fflush(stdout);
        std::string line;
        int ch;
        // Either '\n' or '\r' ends the line. Characters that cannot be printed, such as tabs, are
        // dropped and never reach the parser.
        while ((ch = std::getchar()) != EOF && ch != '\n' && ch != '\r')
            if (std::isprint(ch))
                line += static_cast<char>(ch);
        if (ch == EOF)
            hangForever();  // the real shell spins forever on end of input
        std::vector<std::string> args;
        if (!parseCmdline(line, args) || args.empty() || args[0].empty())
            continue;
        // These pointers lead into the strings in args, so args must stay unchanged while the
        // command runs. No null pointer ends the array; handlers must go by argc.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        if (!processArgs(afc, static_cast<int>(argv.size()), argv.data()))
            return;
        std::fflush(stdout);
    }
}

}  // namespace

int runAfcClient(int argc, char** argv) {
    // The values 1 and 2 mark options that have no short letter and cannot clash with the
    // character codes of the others.
    static const option longopts[] = {
        {"udid", required_argument, nullptr, 'u'}, {"network", no_argument, nullptr, 'n'},
        {"help", no_argument, nullptr, 'h'},       {"debug", no_argument, nullptr, 'd'},
        {"version", no_argument, nullptr, 'v'},    {"documents", required_argument, nullptr, 1},
        {"container", required_argument, nullptr, 2}, {nullptr, 0, nullptr, 0},
    };
    // When the reader of stdout goes away, writes fail with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    std::string udid;
    std::string appid;
    int c;
    // GNU getopt_long by default also examines dash arguments that follow the command. Options
    // meant for the command need a "--" in front of it, as in "-u ID -- get -rf A B".
    while ((c = getopt_long(argc, argv, "du:nhv", longopts, nullptr)) != -1) {
        switch (c) {
        case 'd': case 'n': break;
        case 'u':
            if (!*optarg) {
                std::fputs("ERROR: UDID must not be empty!\n", stderr);
                printUsage(argv[0], true);
                return 2;
            }
            udid = optarg;
            break;
        case 'h': printUsage(argv[0], false); return 0;
        case 'v': std::puts("afcclient 1.4.0"); return 0;
        case 1: case 2:
            if (!*optarg) {
                std::fprintf(stderr, c == 1 ? "ERROR: '--documents' requires a non-empty app ID!\n"
                                            : "ERROR: '--container' requires a not-empty app ID!\n");
                printUsage(argv[0], true);
                return 2;
            }
            appid = optarg;
            break;
        default: printUsage(argv[0], true); return 2;
        }
    }
    // After the shift, argv[0] is the command, or argc is 0 when none was given.
    argc -= optind;
    argv += optind;

    const Root root = Root::fromEnv();
    auto phones = root.attached();
    if (phones.empty()) {
        std::fputs("No device found. Plug in a device or pass UDID with -u to wait for device to be available.\n", stderr);
        return 1;
    }
    // Without a udid the phone attached first is used, as Root returns phones in that order. With
    // no phone attached at all, the tool has already ended above, even if a udid was named.
    std::optional<Phone> phone = udid.empty() ? std::optional<Phone>(phones.front()) : root.find(udid);
    if (!phone)
        hangForever();  // waits for the named phone to appear
    // The call is counted before any delay or hang, so a call that never finishes still counts. If
    // it is the one that unplugs the phone, the user sees the same message as with no phone.
    if (!phone->countCall()) {
        std::fputs("No device found. Plug in a device or pass UDID with -u to wait for device to be available.\n", stderr);
        return 1;
    }
    phone->applyDelayAndHang("afcclient");
    // Runs after the delay and reads the state files afresh, so a change of trust or lock made
    // during the wait takes effect.
    const int err = phone->lockdown();
    if (err != 0) {
        std::fprintf(stderr, "ERROR: Could not connect to lockdownd: %s (%d)\n", lockdownText(err), err);
        return 1;
    }
    // An app id is answered with this failure after a successful handshake, whatever the id is,
    // and the exit code is 0 all the same.
    if (!appid.empty()) {
        std::fputs("ERROR: InstallationLookupFailed\n", stderr);
        std::fprintf(stderr, "The App '%s' is either not present on the device, or the 'UIFileSharingEnabled' key is not set in its Info.plist. Starting with iOS 8.3 this key is mandatory to allow access to an app's Documents folder.\n", appid.c_str());
        return 0;
    }
    // afc refers to the Phone inside the optional above, which must therefore stay in place until
    // the command or shell has ended.
    const Afc afc(*phone);
    // Arguments run a single command, and without them the shell starts. The result of processArgs
    // matters only to the shell, so "quit" given as a single command simply ends with 0.
    if (argc > 0)
        processArgs(afc, argc, argv);
    else
        interactive(afc);
    return 0;
}

}  // namespace phonesim
