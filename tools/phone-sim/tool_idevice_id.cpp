// idevice_id as Debian 12's libimobiledevice 1.3.0 prints it.
#include "sim.h"
#include "usage_texts.h"

#include <cstdio>
#include <getopt.h>

namespace phonesim {

// Answers queries about attached simulated phones in one of two ways. After option parsing and a
// call to applyDelayAndHang on each attached phone, a leftover argument is looked up as a UDID and
// answered with that phone's name; without one, the attached phones are listed. Failures go to
// stderr and return 254 for a lookup or 255 for a list, while a bad option returns 1.
int runIdeviceId(int argc, char** argv) {
    static const option longopts[] = {
        {"debug", no_argument, nullptr, 'd'},
        {"help", no_argument, nullptr, 'h'},
        {"list", no_argument, nullptr, 'l'},
        {"network", no_argument, nullptr, 'n'},
        {"version", no_argument, nullptr, 'v'},
        {nullptr, 0, nullptr, 0},
    };
    bool list = false, network = false, anyOption = false;
    int c;
    while ((c = getopt_long(argc, argv, "dhlnv", longopts, nullptr)) != -1) {
        anyOption = true;
        switch (c) {
        case 'd': break;
        case 'l': list = true; break;
        case 'n': network = true; break;
        case 'h': std::fputs(kUsage_idevice_id, stdout); return 0;
        case 'v': std::puts("idevice_id 1.3.0"); return 0;
        default: std::fputs(kUsage_idevice_id, stderr); return 1;
        }
    }
    const Root root = Root::fromEnv();
    for (const auto& phone : root.attached())
        phone.applyDelayAndHang("idevice_id");

    // getopt_long leaves optind at the first non-option word, so a UDID here takes precedence over
    // -l and -n.
    if (optind < argc) {
        const std::string udid = argv[optind];
        auto phone = root.find(udid);
        if (!phone) {
            std::fprintf(stderr, "ERROR: No device with UDID %s attached.\n", udid.c_str());
            return 254;
        }
        if (phone->muxRefused()) {
            std::fputs("ERROR: Connecting to device failed!\n", stderr);
            return 254;
        }
        const std::string name = phone->get("name", "iPhone");
        std::printf("%s\n", name.c_str());
        return 0;
    }
    if (!root.usbmuxdRunning()) {
        std::fputs("ERROR: Unable to retrieve device list!\n", stderr);
        return 255;
    }
    const auto phones = root.attached();
    // -l prints bare UDIDs; the "(USB)" suffix needs a call with no option at all.
    if (list) {
        for (const auto& p : phones)
            std::printf("%s\n", p.udid().c_str());
    } else if (!network && !anyOption) {
        for (const auto& p : phones)
            std::printf("%s (USB)\n", p.udid().c_str());
    }
    return 0;
}

}  // namespace phonesim
