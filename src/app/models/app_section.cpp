/*
 * Converts sections to names and back through one table indexed by the enum's value.
 */
#include "models/app_section.h"

#include <array>

namespace corvane {

namespace {
// Must keep AppSection's order: videos has the value 2, so its name is kNames[2].
constexpr std::array<const char*, 9> kNames = {"device", "photos",    "videos",   "favorites", "hidden",
                                               "albums", "transfers", "settings", "about"};
}

QString appSectionName(AppSection section) { return QString::fromLatin1(kNames.at(size_t(section))); }

std::optional<AppSection> appSectionFromName(const QString& name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (name == QLatin1String(kNames[i]))
            return AppSection(i);
    // No exact, case-sensitive match: "Photos" ends here too.
    return std::nullopt;
}

}  // namespace corvane
