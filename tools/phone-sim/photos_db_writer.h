// Writes PhotoData/Photos.sqlite in the phone's own layout (iOS 13's
// ZGENERICASSET or iOS 14+'s ZASSET), and the phone's thumbnail store.
#pragma once

#include "phone_model.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace phonesim {

// Returns an error text, empty on success. `thumbFor(variant)` gives the
// JPEG bytes of a thumbnail for a template picture.
std::string writePhotosDatabase(const std::filesystem::path& media, const std::vector<MediaRecord>& records,
                                const DbOptions& options,
                                const std::function<const std::string&(int)>& thumbFor);

}  // namespace phonesim
