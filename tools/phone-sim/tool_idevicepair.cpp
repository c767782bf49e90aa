// idevicepair as Debian 12's libimobiledevice 1.3.0 prints it (every
// message on stdout, exit 0 or 1).
#include "sim.h"
#include "usage_texts.h"

#include <csignal>
#include <cstdio>
#include <getopt.h>
#include <string>
#include <unistd.h>

namespace phonesim {

namespace {

// `validate` changes the reading of two codes only: an invalid host id or configuration means "not
// paired" when validating, but is an unhandled code when pairing.
void printPairError(int err, const std::string& udid, bool validate) {
    const char* u = udid.c_str();
    switch (err) {
    case kLockdownDialogPending:
        std::printf("ERROR: Please accept the trust dialog on the screen of device %s, then attempt to pair again.\n", u);
        break;
    case kLockdownPasswordProtected:
        std::printf("ERROR: Could not validate with device %s because a passcode is set. Please enter the passcode on the device and retry.\n", u);
        break;
    case kLockdownUserDenied:
        std::printf("ERROR: Device %s said that the user denied the trust dialog.\n", u);
        break;
    case kLockdownInvalidHostId:
    case kLockdownInvalidConf:
        if (validate) {
            std::printf("ERROR: Device %s is not paired with this host\n", u);
            break;
        }
        [[fallthrough]];
    default:
        std::printf("ERROR: Device %s returned unhandled error code %d\n", u, err);
        break;
    }
}

}  // namespace

int runIdevicePair(int argc, char** argv) {
    static const option longopts[] = {
        {"help", no_argument, nullptr, 'h'}, {"udid", required_argument, nullptr, 'u'},
        {"debug", no_argument, nullptr, 'd'}, {"version", no_argument, nullptr, 'v'},
        {nullptr, 0, nullptr, 0},
    };
    std::string udid;
    int c;
    // getopt_long moves plain arguments behind the options, so "pair -u X" and "-u X pair" both
    // leave optind at the command. Arguments after the command are ignored.
    while ((c = getopt_long(argc, argv, "hu:dv", longopts, nullptr)) != -1) {
        switch (c) {
        case 'u': udid = optarg; break;
        case 'd': break;
        case 'h': std::fputs(kUsage_idevicepair, stdout); return 0;
        case 'v': std::puts("idevicepair 1.3.0"); return 0;
        default: std::fputs(kUsage_idevicepair, stdout); return 1;
        }
    }
    if (optind >= argc) {
        std::puts("ERROR: You need to specify a COMMAND!");
        std::fputs(kUsage_idevicepair, stdout);
        return 1;
    }
    const std::string cmd = argv[optind];
    // The name is checked before the phone is looked up, so a mistyped command gives this error
    // even when no phone is attached.
    if (cmd != "systembuid" && cmd != "hostid" && cmd != "pair" && cmd != "validate" &&
        cmd != "unpair" && cmd != "list") {
        std::printf("ERROR: Invalid command '%s' specified\n", cmd.c_str());
        std::fputs(kUsage_idevicepair, stdout);
        return 1;
    }
    const Root root = Root::fromEnv();
    if (cmd == "systembuid") {
        if (!root.usbmuxdRunning()) {
            // The real tool dereferences a null answer here.
            std::fflush(stdout);
            // Restoring the default action makes the signal end the process even if SIGSEGV was
            // ignored or handled, so the caller sees a death by signal and not an exit code. The
            // flush comes first because such a death drops buffered output.
            std::signal(SIGSEGV, SIG_DFL);
            ::kill(::getpid(), SIGSEGV);
        }
        std::puts("B0452CEF-3C98-2616-CCB2-68221BED8F8A");
        return 0;
    }
    if (cmd == "list") {
        // Goes through phones() rather than attached() and counts no call. A phone without a
        // "paired" state is listed, since the default is 1.
        for (const auto& p : root.phones())
            if (p.getInt("paired", 1) != 0)
                std::printf("%s\n", p.udid().c_str());
        return 0;
    }
    std::optional<Phone> phone;
    if (udid.empty()) {
        auto list = root.attached();
        if (!list.empty())
            phone = list.front();
    } else {
        phone = root.find(udid);
    }
    if (!phone || !phone->countCall()) {
        if (udid.empty())
            std::puts("No device found.");
        else
            std::printf("No device found with udid %s.\n", udid.c_str());
        return 1;
    }
    phone->applyDelayAndHang("idevicepair");
    // The messages below use the found phone's own udid, which is also there when no -u was given.
    const std::string& u = phone->udid();
    // Must stay ahead of hostid and unpair: these two never call lockdown(), so they would report
    // success over a refused connection.
    if (phone->muxRefused()) {
        // The lockdown connection itself fails, before any pairing step.
        std::printf("ERROR: Could not connect to lockdownd, error code %d\n", kLockdownMuxError);
        return 1;
    }
    if (cmd == "hostid") {
        std::puts("3D1F6A52-8C0B-4E7A-9F21-5B7C2D4E6F80");
        return 0;
    }
    if (cmd == "unpair") {
        // The stored 0 is what makes later "list" runs leave this phone out.
        phone->set("paired", "0");
        std::printf("SUCCESS: Unpaired with device %s\n", u.c_str());
        return 0;
    }
    const bool validate = cmd == "validate";
    // Only pair and validate get here. Pair passes true and validate false; after that they differ
    // only in their messages.
    const int err = phone->lockdown(!validate);
    if (err == 0) {
        if (validate)
            std::printf("SUCCESS: Validated pairing with device %s\n", u.c_str());
        else
            std::printf("SUCCESS: Paired with device %s\n", u.c_str());
        return 0;
    }
    printPairError(err, u, validate);
    return 1;
}

}  // namespace phonesim
