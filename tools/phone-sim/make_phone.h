/*
 * Declares the options that describe one simulated phone, from its identity and media counts to
 * its database settings, and the single call that takes them.
 */
#pragma once

#include "phone_model.h"

#include <cstdint>
#include <string>

namespace phonesim {

struct MakeOptions {
    std::string root;
    std::string udid;
    int folders = 1;
    int photos = 0;
    int videos = 0;
    int live = 0;
    int heic = 0;
    int png = 0;
    int mp4 = 0;
    uint64_t seed = 1;
    bool odd = false;
    bool noMedia = false;  // database only: no DCIM files are written
    int width = 256;
    int height = 192;
    int64_t startTime = 1672563600;  // 2023-01-01 09:00:00 UTC
    std::string name = "Anna's iPhone";
    std::string product = "iPhone14,5";
    std::string ios = "17.5.1";
    int battery = 87;
    // Carries its own seed, separate from the one above; both default to 1.
    DbOptions db;
};

int makePhone(const MakeOptions& options);

}  // namespace phonesim
