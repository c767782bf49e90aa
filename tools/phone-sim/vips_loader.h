// libvips, loaded only when "phone-sim make" needs pictures: linking it
// would load about a hundred shared libraries into every simulated tool
// call and make each one several times slower to start.
#pragma once

#include <vips/vips.h>

namespace phonesim {

struct VipsLib {
    decltype(&vips_init) init = nullptr;
    decltype(&vips_xyz) xyz = nullptr;
    decltype(&vips_linear) linear = nullptr;
    decltype(&vips_black) black = nullptr;
    decltype(&vips_linear1) linear1 = nullptr;
    decltype(&vips_extract_band) extractBand = nullptr;
    decltype(&vips_bandjoin) bandjoin = nullptr;
    decltype(&vips_cast_uchar) castUchar = nullptr;
    decltype(&vips_copy) copy = nullptr;
    decltype(&vips_jpegsave_buffer) jpegsaveBuffer = nullptr;
    decltype(&vips_pngsave_buffer) pngsaveBuffer = nullptr;
    decltype(&g_object_unref) unref = nullptr;
    decltype(&g_free) free = nullptr;

    // The started library, or null (with a message on stderr) when it
    // cannot be loaded.
    static const VipsLib* get();
};

}  // namespace phonesim
