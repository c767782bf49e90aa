/*
 * Binds the converter interface to libvips; the caller owns the result.
 */
#include "core/platform/image_converter.h"

#include "core/platform/vips_image_converter.h"

namespace corvane {

std::unique_ptr<ImageConverter> ImageConverter::create() {
    return std::make_unique<VipsImageConverter>();
}

}  // namespace corvane
