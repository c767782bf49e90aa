/*
 * Opens libvips at run time and fills a table of function pointers from it, so callers reach the
 * library through VipsLib::get() alone. The first call loads, resolves and starts the library;
 * later calls return the same answer.
 */
#include "vips_loader.h"

#include <cstdio>
#include <dlfcn.h>
#include <initializer_list>

namespace phonesim {

namespace {

template <typename F>
bool resolve(void* handle, const char* name, F& target) {
    target = reinterpret_cast<F>(::dlsym(handle, name));
    if (!target)
        std::fprintf(stderr, "phone-sim: libvips lacks %s\n", name);
    return target != nullptr;
}

VipsLib* loadVips() {
    void* handle = nullptr;
    // The versioned name is tried first; the plain one is usually installed only with development
    // files.
    for (const char* soname : {"libvips.so.42", "libvips.so"})
        if ((handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL)))
            break;
    if (!handle) {
        std::fprintf(stderr, "phone-sim: cannot load libvips: %s\n", ::dlerror());
        return nullptr;
    }
    static VipsLib lib;
    // The chain stops at the first missing symbol, and vips_init runs only when all were found.
    const bool ok = resolve(handle, "vips_init", lib.init) && resolve(handle, "vips_xyz", lib.xyz) &&
                    resolve(handle, "vips_linear", lib.linear) && resolve(handle, "vips_black", lib.black) &&
                    resolve(handle, "vips_linear1", lib.linear1) && resolve(handle, "vips_extract_band", lib.extractBand) &&
                    resolve(handle, "vips_bandjoin", lib.bandjoin) && resolve(handle, "vips_cast_uchar", lib.castUchar) &&
                    resolve(handle, "vips_copy", lib.copy) && resolve(handle, "vips_jpegsave_buffer", lib.jpegsaveBuffer) &&
                    resolve(handle, "vips_pngsave_buffer", lib.pngsaveBuffer) &&
                    resolve(handle, "g_object_unref", lib.unref) && resolve(handle, "g_free", lib.free);
    if (!ok || lib.init("phone-sim") != 0) {
        std::fputs("phone-sim: libvips failed to start\n", stderr);
        return nullptr;
    }
    return &lib;
}

}  // namespace

const VipsLib* VipsLib::get() {
    // Initialised once, even with several threads. A null from a failed load is kept too, so it is
    // not retried.
    static VipsLib* lib = loadVips();
    return lib;
}

}  // namespace phonesim
