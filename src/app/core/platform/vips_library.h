#pragma once

#include <vips/vips.h>

namespace corvane {

// libvips, opened on first use instead of linked: it brings about seventy
// shared libraries with it (codecs, HDF5, OpenEXR, curl, TLS), and loading
// them all at process start would delay the window's first frame of every
// start, while images are converted only once a phone's library is open.
// Holds the few functions the image layer calls.
struct VipsLibrary {
    decltype(&vips_version) version = nullptr;
    decltype(&vips_init) init = nullptr;
    decltype(&vips_cache_set_max) cacheSetMax = nullptr;
    decltype(&vips_error_clear) errorClear = nullptr;
    decltype(&vips_thread_shutdown) threadShutdown = nullptr;
    decltype(&vips_isprefix) isprefix = nullptr;
    decltype(&vips_foreign_find_load) foreignFindLoad = nullptr;
    decltype(&vips_heifload) heifload = nullptr;
    decltype(&vips_thumbnail) thumbnail = nullptr;
    decltype(&vips_thumbnail_image) thumbnailImage = nullptr;
    decltype(&vips_jpegsave) jpegsave = nullptr;
    decltype(&vips_image_new_from_file) imageNewFromFile = nullptr;
    decltype(&vips_image_get_typeof) imageGetTypeof = nullptr;
    decltype(&vips_image_get_string) imageGetString = nullptr;
    decltype(&vips_image_set_int) imageSetInt = nullptr;
    decltype(&vips_copy) copy = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;

    // The loaded and started library (thread-safe, once per process), or
    // null when it is missing, lacks a function or fails to start; then a
    // warning says why, once.
    static const VipsLibrary* get();
};

}  // namespace corvane
