/*
 * Loads libvips at run time and fills a table of function pointers, so the program still starts on
 * a system without the library. VipsLibrary::get() runs load() on first use, which opens the
 * library, resolves the symbols, checks the version and initialises it, in that order. Callers get
 * either a complete, started table or null.
 */
#include "core/platform/vips_library.h"

#include <QtGlobal>

#include <dlfcn.h>

namespace corvane {

namespace {

template <typename F>
bool resolve(void* handle, const char* name, F& target) {
    // F is deduced from the field passed in, so the symbol is cast to the type declared for that
    // field.
    target = reinterpret_cast<F>(::dlsym(handle, name));
    if (!target)
        qWarning("libvips lacks %s", name);
    return target != nullptr;
}

const VipsLibrary* load() {
    void* handle = nullptr;
    for (const char* soname : {"libvips.so.42", "libvips.so"}) {
        if ((handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL)))
            break;
    }
    if (!handle) {
        qWarning("cannot load libvips: %s", ::dlerror());
        return nullptr;
    }
    static VipsLibrary lib;
    // The && chain stops at the first missing symbol, so one warning is logged. g_object_unref
    // belongs to GObject, but dlsym() on this handle also searches the libraries libvips depends
    // on.
    const bool resolved =
        resolve(handle, "vips_version", lib.version) && resolve(handle, "vips_init", lib.init) &&
        resolve(handle, "vips_cache_set_max", lib.cacheSetMax) && resolve(handle, "vips_error_clear", lib.errorClear) &&
        resolve(handle, "vips_thread_shutdown", lib.threadShutdown) && resolve(handle, "vips_isprefix", lib.isprefix) &&
        resolve(handle, "vips_foreign_find_load", lib.foreignFindLoad) &&
        resolve(handle, "vips_heifload", lib.heifload) && resolve(handle, "vips_thumbnail", lib.thumbnail) &&
        resolve(handle, "vips_thumbnail_image", lib.thumbnailImage) && resolve(handle, "vips_jpegsave", lib.jpegsave) &&
        resolve(handle, "vips_image_new_from_file", lib.imageNewFromFile) &&
        resolve(handle, "vips_image_get_typeof", lib.imageGetTypeof) &&
        resolve(handle, "vips_image_get_string", lib.imageGetString) &&
        resolve(handle, "vips_image_set_int", lib.imageSetInt) && resolve(handle, "vips_copy", lib.copy) &&
        resolve(handle, "g_object_unref", lib.objectUnref);
    if (!resolved)
        return nullptr;
    // What VIPS_INIT checks: the library has the ABI these declarations
    // were written for.
    if (lib.version(3) - lib.version(5) != VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE) {
        // Current minus age names the oldest interface still supported: 57 - 15 and 59 - 17 both
        // give 42, so a newer compatible release passes.
        qWarning("libvips has an incompatible version");
        return nullptr;
    }
    if (lib.init("corvane") != 0) {
        qWarning("libvips failed to start");
        return nullptr;
    }
    return &lib;
}

}  // namespace

const VipsLibrary* VipsLibrary::get() {
    // A local static is initialised once even when threads race here. A failure is kept too: later
    // calls return null without trying again.
    static const VipsLibrary* const lib = load();
    return lib;
}

}  // namespace corvane
