// ifuse as Debian 12 prints it (1.1.4 snapshot over FUSE 2). The mount is
// a real FUSE mount of the phone's media tree made by bindfs, so deletes
// through the mount reach the simulated phone.
#include "sim.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdio>
#include <optional>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace phonesim {

namespace {

void noDevice() {
    std::fputs("No device found, is it connected?\n"
               "If it is make sure that your user has permissions to access the raw usb device.\n"
               "If you're still having issues try unplugging the device and reconnecting it.\n",
               stderr);
}

// Mounts with bindfs in the foreground in a child of its own session, and
// returns once the mount is there: the child's process id is recorded in
// the phone folder ("ifuse_pids"), so that pulling the phone out can end it
// and leave a dead mount behind, as a real unplug does.
int runBindfs(const Phone& phone, const std::string& mountPoint, const std::string& options) {
    // argv will point into these strings, so the list has to be complete before the pointers are
    // taken: a later push_back could move the strings and leave the pointers dangling.
    std::vector<std::string> args = {"bindfs", "-f"};
    if (!options.empty()) {
        args.push_back("-o");
        args.push_back(options);
    }
    args.push_back(phone.media().string());
    args.push_back(mountPoint);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const fs::path log = phone.dir() / "ifuse.log";
    // The device number of the folder above the mount point is the reference for the wait loop:
    // once a file system is mounted, the mount point reports a different one.
    struct stat parentStat {};
    if (::stat((fs::path(mountPoint) / "..").c_str(), &parentStat) != 0)
        return 1;
    // Empties the stdio buffers before the fork, so the child does not inherit a copy of pending
    // output.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        ::setsid();
        // The child outlives this process. If it kept the caller's stdout or stderr, a caller
        // reading a pipe to its end would wait for as long as the mount exists.
        const int devnull = ::open("/dev/null", O_RDWR);
        // Messages from bindfs go to a log that `failed` copies to stderr. Truncating it keeps the
        // text of an earlier mount out of this one's error.
        const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(err >= 0 ? err : devnull, 2);
        ::execvp("bindfs", argv.data());
        // Reached only when execvp fails. Descriptor 2 is already the log by now, so the parent
        // picks this line up and prints it.
        std::fputs("fuse: failed to exec bindfs\n", stderr);
        ::_exit(1);
    }
    auto failed = [&]() {
        const std::string text = readFile(log).value_or("");
        std::fwrite(text.data(), 1, text.size(), stderr);
        return 1;
    };
    // Up to 1000 rounds with a 10 ms sleep each, so about ten seconds before the child is killed.
    // A child that ends before the mount appears counts as a failure whatever its exit status.
    for (int i = 0; i < 1000; i++) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return failed();
        struct stat st {};
        if (::stat(mountPoint.c_str(), &st) == 0 && st.st_dev != parentStat.st_dev) {
            // The lock spans reading and writing back, so two mounts starting together cannot
            // overwrite each other's process id.
            StateLock lock(phone.dir());
            const std::string pids = readFile(phone.dir() / "ifuse_pids").value_or("");
            writeFile(phone.dir() / "ifuse_pids", pids + std::to_string(pid) + "\n");
            // Stopping the process that serves the mount makes file access through it block
            // instead of failing. It happens after the mount is up and the id is recorded.
            if (phone.getInt("mount_stall", 0) != 0)
                ::kill(pid, SIGSTOP);
            return 0;
        }
        sleepMs(10);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return failed();
}

}  // namespace

int runIfuse(int argc, char** argv) {
    std::string mountPoint, udid, appid, options;
    bool listApps = false;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read it again as an
        // option. The next argument is taken whatever it looks like: in "-u -o" the udid becomes
        // "-o".
        auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "fuse: missing argument after `%s'\n", name);
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (a == "-u" || a == "--udid") {
            auto v = value(a.c_str());
            if (!v)
                return 1;
            udid = *v;
        } else if (a == "-o") {
            auto v = value("-o");
            if (!v)
                return 1;
            options = *v;
        } else if (a == "--documents" || a == "--container") {
            auto v = value(a.c_str());
            if (!v)
                return 1;
            appid = *v;
        } else if (a == "--list-apps") {
            listApps = true;
        } else if (a == "-h" || a == "--help") {
            std::fputs("Usage: ifuse MOUNTPOINT [OPTIONS]\n", stderr);
            return 0;
        } else if (a == "-V" || a == "--version") {
            std::fputs("ifuse 1.1.3\n", stderr);
            return 0;
        } else if (a == "-d" || a == "--debug" || a == "--root" || a == "-f") {
        } else if (mountPoint.empty() && (a.empty() || a[0] != '-')) {
            // The first argument without a dash is the mount point. Later ones, and options not
            // known here, are passed over silently.
            mountPoint = a;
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
    // Comes before the mount point checks because listing needs none. It exits 0 with or without a
    // phone.
    if (listApps) {
        if (!phone) {
            std::fprintf(stderr, "ERROR: Failed to connect to device %s\n", udid.empty() ? "(null)" : udid.c_str());
            return 0;
        }
        return 0;
    }
    if (mountPoint.empty()) {
        std::fputs("ERROR: No mount point specified\n", stderr);
        return 1;
    }
    // Both mount point checks precede countCall(), so a wrong path does not count as a call to the
    // phone.
    if (!fs::is_directory(mountPoint)) {
        std::fputs("ERROR: the mount point specified does not exist\n", stderr);
        return 1;
    }
    if (!phone || !phone->countCall()) {
        noDevice();
        return 1;
    }
    phone->applyDelayAndHang("ifuse");
    const int err = phone->lockdown();
    // A set passcode has its own message; the other lockdown errors share the general one below.
    if (err == kLockdownPasswordProtected) {
        std::fputs("Please disable the password protection on your device and try again.\n"
                   "The device does not allow pairing as long as a password has been set.\n"
                   "You can enable it again after the connection succeeded.\n",
                   stderr);
        return 1;
    }
    if (err != 0) {
        std::fputs("Failed to connect to lockdownd service on the device.\n"
                   "Try again. If it still fails try rebooting your device.\n",
                   stderr);
        return 1;
    }
    // Access to an app's folder always ends in this lookup error, but only once the phone has
    // passed the lockdown check.
    if (!appid.empty()) {
        std::fputs("ERROR: InstallationLookupFailed\n", stderr);
        std::fprintf(stderr, "The App '%s' is either not present on the device, or the 'UIFileSharingEnabled' key is not set in its Info.plist. Starting with iOS 8.3 this key is mandatory to allow access to an app's Documents folder.\n", appid.c_str());
        return 1;
    }
    return runBindfs(*phone, mountPoint, options);
}

}  // namespace phonesim
