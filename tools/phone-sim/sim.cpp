/*
 * Keeps a simulated phone's whole state as small text files in its folder, so that separate tool
 * processes share it through the file system. Phone reads and writes those files by key and caches
 * nothing, while countCall, allowBytes and lockdown hold a StateLock around their
 * read-change-write steps so that parallel tools do not lose updates. Root finds the phone folders
 * and hands out Phone values. The afcclient tool shows the order of use: pick a phone through
 * Root, then countCall, applyDelayAndHang and lockdown, then the real work.
 */
#include "sim.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace phonesim {

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool writeFile(const fs::path& path, const std::string& data) {
    // Written to a temporary name and renamed, so that a concurrent reader
    // never sees a half-written state file.
    const fs::path tmp = path.string() + ".tmp" + std::to_string(::getpid());
    {
        // The inner block closes the stream before the rename, so the buffered tail is in the file
        // by the time it appears under its final name.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << data;
        if (!out)
            return false;
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    return !ec;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Accepts one whole decimal number with white space around it: "12\n" gives 12, while "", "12x"
// and a value outside long long give nothing.
std::optional<long long> toInt(const std::string& s) {
    const std::string t = trim(s);
    if (t.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtoll sets errno only on failure, so a value left over from an earlier call would look
    // like an overflow.
    errno = 0;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return v;
}

const char* lockdownText(int code) {
    switch (code) {
    case -2: return "Invalid configuration";
    case -3: return "PropertyList error";
    case -4: return "Pairing failed";
    case -5: return "SSL error";
    case -7: return "Receive timeout";
    case -8: return "Mux error";
    case -17: return "Password protected";
    case -18: return "User denied pairing";
    case -19: return "Pairing dialog response pending";
    case -21: return "Invalid HostID";
    default: return "Unknown Error";
    }
}

void sleepMs(long long ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void hangForever() {
    for (;;)
        ::pause();
}

// ---- Phone ----

std::string Phone::get(const std::string& key, const std::string& fallback) const {
    auto v = readFile(m_dir / key);
    return v ? trim(*v) : fallback;
}

// A missing file and one that holds no valid number both give the fallback.
long long Phone::getInt(const std::string& key, long long fallback) const {
    auto v = readFile(m_dir / key);
    if (!v)
        return fallback;
    return toInt(*v).value_or(fallback);
}

bool Phone::has(const std::string& key) const {
    return fs::exists(m_dir / key);
}

void Phone::set(const std::string& key, const std::string& value) const {
    writeFile(m_dir / key, value + "\n");
}

void Phone::unset(const std::string& key) const {
    std::error_code ec;
    fs::remove(m_dir / key, ec);
}

// With a limit of 2, calls 1 and 2 pass, and the third stores 3, detaches the phone and returns
// false. Calls to a phone that is already detached are not counted. A limit of 0 pulls the phone
// at the first call, and a negative one turns the knob off.
bool Phone::countCall() const {
    StateLock lock(m_dir);
    if (!attached())
        return false;
    const long long calls = getInt("calls", 0) + 1;
    set("calls", std::to_string(calls));
    const long long limit = getInt("unplug_after_calls", -1);
    if (limit >= 0 && calls > limit) {
        detach();
        return false;
    }
    return true;
}

uint64_t Phone::allowBytes(uint64_t want) const {
    StateLock lock(m_dir);
    const long long limit = getInt("unplug_after_bytes", -1);
    const long long done = getInt("bytes", 0);
    uint64_t allowed = want;
    if (limit >= 0) {
        // Without the clamp, a count already past the limit would turn into a huge unsigned
        // allowance. With limit 100, 80 bytes done and 50 wanted, 20 are allowed and the phone
        // detaches.
        const long long left = std::max(0LL, limit - done);
        allowed = std::min<uint64_t>(want, static_cast<uint64_t>(left));
    }
    set("bytes", std::to_string(done + static_cast<long long>(allowed)));
    // Reaching the limit exactly does not detach; the next non-empty request does. detach runs
    // under the lock held here, so it must not take a StateLock of its own: a second open of the
    // lock file would wait for the first one forever.
    if (allowed < want)
        detach();
    return allowed;
}

namespace {

// Sends the signal to each bindfs listed in the phone's "ifuse_pids".
void signalMounts(const fs::path& dir, int signalNumber) {
    const auto pids = readFile(dir / "ifuse_pids");
    if (!pids)
        return;
    std::stringstream ss(*pids);
    std::string line;
    while (std::getline(ss, line)) {
        // For kill, 0 means the caller's process group and -1 every process it may signal, so only
        // ids above 1 go through.
        const auto pid = toInt(line);
        if (!pid || *pid <= 1)
            continue;
        // Only a bindfs that this phone's ifuse started (ids get reused).
        const auto comm = readFile("/proc/" + std::to_string(*pid) + "/comm");
        if (comm && trim(*comm) == "bindfs")
            ::kill(static_cast<pid_t>(*pid), signalNumber);
    }
}

}  // namespace

void Phone::detach() const {
    set("attached", "0");
    // SIGKILL also ends a bindfs that applyMountStall has stopped. The pid list has to be read
    // here before it is removed.
    signalMounts(m_dir, SIGKILL);
    unset("ifuse_pids");
}

void Phone::applyMountStall() const {
    signalMounts(m_dir, getInt("mount_stall", 0) != 0 ? SIGSTOP : SIGCONT);
}

static bool listNames(const std::string& list, const std::string& tool) {
    const std::string t = trim(list);
    if (t.empty() || t == "0")
        return false;
    if (t == "1" || t == "all")
        return true;
    std::stringstream ss(t);
    std::string item;
    while (std::getline(ss, item, ','))
        if (trim(item) == tool)
            return true;
    return false;
}

// A value for the named tool wins over the general "delay_ms", so 0 there switches the general
// delay off for that tool. The hang comes after the delay.
void Phone::applyDelayAndHang(const std::string& tool) const {
    long long delay = getInt("delay_ms." + tool, -1);
    if (delay < 0)
        delay = getInt("delay_ms", 0);
    sleepMs(delay);
    if (listNames(get("hang"), tool))
        hangForever();
}

int Phone::lockdown(bool forcePair) const {
    if (muxRefused())
        return kLockdownMuxError;
    StateLock lock(m_dir);
    const bool paired = getInt("paired", 1) != 0;
    std::string trust = get("trust", "trusted");
    // Other trust values, such as "pending" or "denied", fall through to the pairing steps even
    // when a pair record exists.
    if (!forcePair && paired) {
        if (trust == "trusted")
            return 0;
        if (trust == "forgotten")
            return kLockdownInvalidHostId;
        if (trust == "invalid")
            return kLockdownInvalidConf;
    }
    // The host has no valid pair record (or asks for a new one): pairing
    // starts, and the phone decides.
    if (getInt("locked", 0) != 0)
        return kLockdownPasswordProtected;
    if (trust == "denied")
        return kLockdownUserDenied;
    if (trust == "forgotten" || trust == "invalid") {
        trust = "pending";
        set("trust", trust);
    }
    // Counts down the dialogs still to be shown: with "trust_after" at 2, two calls return pending
    // and the third one pairs. Without the file, the phone stays pending until "trust" is changed.
    if (trust == "pending" && has("trust_after")) {
        const long long left = getInt("trust_after", 0);
        if (left <= 0) {
            unset("trust_after");
            trust = "trusted";
            set("trust", trust);
        } else {
            set("trust_after", std::to_string(left - 1));
        }
    }
    if (trust == "trusted") {
        set("paired", "1");
        return 0;
    }
    set("trust", "pending");
    return kLockdownDialogPending;
}

// ---- StateLock ----

StateLock::StateLock(const fs::path& dir) {
    // The lock belongs to this open descriptor. O_CLOEXEC keeps it out of programs started
    // meanwhile, which could otherwise hold the lock after this object is gone.
    m_fd = ::open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_EX);
}

StateLock::~StateLock() {
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}

// ---- Root ----

Root Root::fromEnv() {
    // An unset variable gives an empty path, which usbmuxdRunning and phones treat as having no
    // root.
    const char* env = std::getenv("PHONE_SIM_DIR");
    return Root(env ? fs::path(env) : fs::path());
}

bool Root::usbmuxdRunning() const {
    if (m_dir.empty() || !fs::is_directory(m_dir))
        return false;
    auto v = readFile(m_dir / "usbmuxd");
    return !v || trim(*v) != "0";
}

std::vector<Phone> Root::phones() const {
    std::vector<std::pair<long long, Phone>> found;
    std::error_code ec;
    if (m_dir.empty() || !fs::is_directory(m_dir, ec))
        return {};
    for (const auto& entry : fs::directory_iterator(m_dir, ec)) {
        // A folder counts as a phone only if it has a "seq" file, which also gives its place in
        // the attach order.
        if (!entry.is_directory() || !fs::exists(entry.path() / "seq"))
            continue;
        Phone phone(entry.path(), entry.path().filename().string());
        found.emplace_back(phone.getInt("seq", 0), phone);
    }
    // Equal "seq" values are ordered by udid, because directory iteration has no fixed order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.udid() < b.second.udid();
    });
    std::vector<Phone> out;
    for (auto& f : found)
        out.push_back(f.second);
    return out;
}

std::vector<Phone> Root::attached() const {
    std::vector<Phone> out;
    if (!usbmuxdRunning())
        return out;
    for (auto& p : phones())
        if (p.attached())
            out.push_back(p);
    return out;
}

std::optional<Phone> Root::find(const std::string& udid) const {
    for (auto& p : attached())
        if (p.udid() == udid)
            return p;
    return std::nullopt;
}

// Unlike find, this looks past "attached" and usbmuxd, so it also returns unplugged phones.
std::optional<Phone> Root::findAny(const std::string& udid) const {
    for (auto& p : phones())
        if (p.udid() == udid)
            return p;
    return std::nullopt;
}

}  // namespace phonesim
