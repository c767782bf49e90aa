// ideviceinfo as Debian 12's libimobiledevice 1.3.0 prints it. A phone's
// domains are text files info/<domain>.txt in the 1.3.0 "Key: Value"
// layout, printed as they stand; the backup domain follows the phone's
// encryption state.
#include "sim.h"
#include "usage_texts.h"

#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <sstream>

namespace phonesim {

namespace {

// Holds the same names in the same order as the domain list in kUsage_ideviceinfo, so a name added
// here belongs there too. The table only decides whether a warning is printed; a domain missing
// from it is still looked up.
const char* const kKnownDomains[] = {
    "com.apple.disk_usage", "com.apple.disk_usage.factory", "com.apple.mobile.battery",
    "com.apple.iqagent", "com.apple.purplebuddy", "com.apple.PurpleBuddy",
    "com.apple.mobile.chaperone", "com.apple.mobile.third_party_termination",
    "com.apple.mobile.lockdownd", "com.apple.mobile.lockdown_cache",
    "com.apple.xcode.developerdomain", "com.apple.international", "com.apple.mobile.data_sync",
    "com.apple.mobile.tethered_sync", "com.apple.mobile.mobile_application_usage",
    "com.apple.mobile.backup", "com.apple.mobile.nikita", "com.apple.mobile.restriction",
    "com.apple.mobile.user_preferences", "com.apple.mobile.sync_data_class",
    "com.apple.mobile.software_behavior",
    "com.apple.mobile.iTunes.SQLMusicLibraryPostProcessCommands",
    "com.apple.mobile.iTunes.accessories", "com.apple.mobile.internal",
    "com.apple.mobile.wireless_lockdown", "com.apple.fairplay", "com.apple.iTunes",
    "com.apple.mobile.iTunes.store", "com.apple.mobile.iTunes",
};

// Compares the whole name and its case, which is why purplebuddy and PurpleBuddy are separate
// entries in the table.
bool knownDomain(const std::string& d) {
    for (const char* k : kKnownDomains)
        if (d == k)
            return true;
    return false;
}

// An empty result stands for a refused name, a missing file or an unknown encryption state alike.
// The caller then prints nothing and still exits 0.
std::string domainText(const Phone& phone, const std::string& domain) {
    if (domain == "com.apple.mobile.backup") {
        const std::string enc = phone.get("encryption", "off");
        if (enc == "unknown")
            return {};
        // Only "on" gives true; "off", an unset state and other values except "unknown" give
        // false.
        return std::string("WillEncrypt: ") + (enc == "on" ? "true" : "false") + "\n";
    }
    const std::string file = domain.empty() ? "root" : domain;
    // The domain comes from the command line and becomes a file name, so a slash or a leading dot,
    // as in "../x", is turned away before it can point outside info/. front() needs a non-empty
    // string, which the "root" substitute ensures.
    if (file.find('/') != std::string::npos || file.front() == '.')
        return {};
    std::string text = readFile(phone.dir() / "info" / (file + ".txt")).value_or("");
    // The device name follows the phone's "name" state, as idevice_id's does.
    const std::string key = "\nDeviceName: ";
    if (domain.empty() && phone.has("name")) {
        // The newline put in front lets the key match on the first line too, and keeps it from
        // matching in the middle of a line. It also shifts positions by one, so `at` is the index
        // of the "D" in the unpadded text: in "A: 1\nDeviceName: X\n" both are 5.
        const auto at = ("\n" + text).find(key);
        if (at != std::string::npos) {
            const auto end = text.find('\n', at);
            // The tail starts at the old line's newline, so the line break is kept; when the name
            // was the last line without one, nothing follows.
            text = text.substr(0, at) + "DeviceName: " + phone.get("name") + (end == std::string::npos ? "" : text.substr(end));
        }
    }
    return text;
}

// The value of one top-level key: the scalar after "Key: ", or for a
// dictionary or array the nested lines one level up.
std::string keyValue(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string line;
    std::string out;
    bool inside = false;
    while (std::getline(in, line)) {
        if (inside) {
            // An indented line belongs to the open block. Just one space is cut, so deeper levels
            // keep their relative indent: "  a: 1" becomes " a: 1".
            if (!line.empty() && line[0] == ' ') {
                out += line.substr(1) + "\n";
                continue;
            }
            break;
        }
        // With the colon and space included, asking for "Product" does not match "ProductType: x".
        const std::string scalar = key + ": ";
        if (line.rfind(scalar, 0) == 0) {
            const std::string value = line.substr(scalar.size());
            // A key with nothing after "Key: " is the head of a nested block, so reading goes on
            // instead of returning.
            if (!value.empty())
                return value + "\n";
            inside = true;
            continue;
        }
        // An array head carries its size, as in "Key[2]:", and so has no "Key: " prefix to match
        // above.
        if (line.rfind(key + "[", 0) == 0) {
            inside = true;
            continue;
        }
    }
    return out;
}

}  // namespace

int runIdeviceInfo(int argc, char** argv) {
    static const option longopts[] = {
        {"debug", no_argument, nullptr, 'd'},   {"help", no_argument, nullptr, 'h'},
        {"udid", required_argument, nullptr, 'u'}, {"network", no_argument, nullptr, 'n'},
        {"domain", required_argument, nullptr, 'q'}, {"key", required_argument, nullptr, 'k'},
        {"simple", no_argument, nullptr, 's'},  {"xml", no_argument, nullptr, 'x'},
        {"version", no_argument, nullptr, 'v'}, {nullptr, 0, nullptr, 0},
    };
    std::string udid, domain, key;
    bool simple = false;
    int c;
    while ((c = getopt_long(argc, argv, "du:hnq:k:sxv", longopts, nullptr)) != -1) {
        switch (c) {
        case 'd': case 'n': case 'x': break;
        case 'u': udid = optarg; break;
        case 'q': domain = optarg; break;
        case 'k': key = optarg; break;
        case 's': simple = true; break;
        case 'h': std::fputs(kUsage_ideviceinfo, stdout); return 0;
        case 'v': std::puts("ideviceinfo 1.3.0"); return 0;
        // A bad option prints the usage on stderr and exits 2, while -h prints it on stdout and
        // exits 0. Neither gets as far as looking for a phone.
        default: std::fputs(kUsage_ideviceinfo, stderr); return 2;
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
    // countCall() runs only when a phone was found, and a false answer is reported exactly like a
    // phone that is not there.
    if (!phone || !phone->countCall()) {
        if (udid.empty())
            std::puts("ERROR: No device found!");
        else
            std::printf("ERROR: Device %s not found!\n", udid.c_str());
        return 255;
    }
    phone->applyDelayAndHang("ideviceinfo");
    // With --simple the lockdown check is skipped, so its errors cannot stop the query.
    if (!simple) {
        const int err = phone->lockdown();
        if (err != 0) {
            std::fprintf(stderr, "ERROR: Could not connect to lockdownd: %s (%d)\n", lockdownText(err), err);
            return 255;
        }
    }
    // The warning goes to stderr and does not end the run, so stdout holds only the data.
    if (!domain.empty() && !knownDomain(domain))
        std::fprintf(stderr, "WARNING: Sending query with unknown domain \"%s\".\n", domain.c_str());
    const std::string text = domainText(*phone, domain);
    const std::string out = key.empty() ? text : keyValue(text, key);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace phonesim
