// Shared pieces of the simulated phone: the phone folders under
// $PHONE_SIM_DIR, their state files and fault knobs, and the lockdown
// handshake every tool goes through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace phonesim {

namespace fs = std::filesystem;

// Small file helpers (whole-file reads and writes).
std::optional<std::string> readFile(const fs::path& path);
bool writeFile(const fs::path& path, const std::string& data);
std::string trim(const std::string& s);
std::optional<long long> toInt(const std::string& s);

// Lockdown error codes and their texts (src/lockdown.c).
constexpr int kLockdownInvalidConf = -2;
constexpr int kLockdownMuxError = -8;
constexpr int kLockdownPasswordProtected = -17;
constexpr int kLockdownUserDenied = -18;
constexpr int kLockdownDialogPending = -19;
constexpr int kLockdownInvalidHostId = -21;
const char* lockdownText(int code);

// One simulated phone: a folder ROOT/<udid> with its media tree under
// "media" and one plain file per state key or knob.
class Phone {
public:
    Phone(fs::path dir, std::string udid) : m_dir(std::move(dir)), m_udid(std::move(udid)) {}

    const std::string& udid() const { return m_udid; }
    const fs::path& dir() const { return m_dir; }
    fs::path media() const { return m_dir / "media"; }

    std::string get(const std::string& key, const std::string& fallback = {}) const;
    long long getInt(const std::string& key, long long fallback) const;
    bool has(const std::string& key) const;
    void set(const std::string& key, const std::string& value) const;
    void unset(const std::string& key) const;

    bool attached() const { return getInt("attached", 1) != 0; }
    // Listed by usbmuxd, but every connection to it is refused ("mux_error").
    bool muxRefused() const { return getInt("mux_error", 0) != 0; }
    // Pulls the phone out: "attached" becomes 0 and the file systems that
    // the fake ifuse mounted stop answering (their bindfs ends).
    void detach() const;
    // Stops (SIGSTOP) or resumes (SIGCONT) the bindfs of every live mount
    // the fake ifuse made, as the "mount_stall" knob says: a stopped one
    // leaves every call on its mount hanging, as a phone that stopped
    // answering does.
    void applyMountStall() const;

    // Counts one tool call that addresses this phone and applies the
    // "unplug_after_calls" knob. False when the phone is (now) gone.
    bool countCall() const;
    // Adds delivered bytes of a read; returns how many of `want` bytes may be
    // delivered before the "unplug_after_bytes" knob pulls the phone out.
    uint64_t allowBytes(uint64_t want) const;
    // Per-call delay and hang knobs for the named tool.
    void applyDelayAndHang(const std::string& tool) const;

    // The lockdown handshake (pairs first when the host has no record).
    // 0 on success, else a lockdown error code. `forcePair` is the
    // "idevicepair pair" path, which always starts a new pairing.
    int lockdown(bool forcePair = false) const;

private:
    fs::path m_dir;
    std::string m_udid;
};

// All phones under the root, in attach order. Empty root string: none.
class Root {
public:
    static Root fromEnv();
    explicit Root(fs::path dir) : m_dir(std::move(dir)) {}

    const fs::path& dir() const { return m_dir; }
    // usbmuxd runs unless ROOT/usbmuxd says 0 (or there is no root).
    bool usbmuxdRunning() const;
    std::vector<Phone> phones() const;  // every phone folder, attached or not
    std::vector<Phone> attached() const;
    std::optional<Phone> find(const std::string& udid) const;  // attached only
    std::optional<Phone> findAny(const std::string& udid) const;

private:
    fs::path m_dir;
};

// Holds an exclusive lock on a phone's state for its lifetime.
class StateLock {
public:
    explicit StateLock(const fs::path& dir);
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

private:
    int m_fd = -1;
};

void sleepMs(long long ms);
[[noreturn]] void hangForever();

// Entry points of the simulated tools.
int runIdeviceId(int argc, char** argv);
int runIdeviceInfo(int argc, char** argv);
int runIdevicePair(int argc, char** argv);
int runAfcClient(int argc, char** argv);
int runIfuse(int argc, char** argv);
int runIdeviceBackup2(int argc, char** argv);

}  // namespace phonesim
