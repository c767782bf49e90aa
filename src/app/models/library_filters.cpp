/*
 * Converts the gallery's scope, type filter and sort order to names and back. Each table is
 * indexed by the enumerator's integer value, so its entries must stand in the order of the enum in
 * the header.
 */
#include "models/library_filters.h"

#include <array>

namespace corvane {

namespace {
constexpr std::array<const char*, 5> kScopes = {"all", "videos", "favorites", "hidden", "album"};
constexpr std::array<const char*, 4> kFilters = {"all", "photos", "videos", "live"};
constexpr std::array<const char*, 4> kSorts = {"newest", "oldest", "name", "size"};

// Linear, case-sensitive search whose index becomes the enumerator: "favorites" is found at 2,
// giving LibraryScope::favorites. An unknown or empty name gives none.
template <typename E, size_t N>
std::optional<E> fromName(const std::array<const char*, N>& names, const QString& name) {
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return E(i);
    return std::nullopt;
}
}  // namespace

// at() throws std::out_of_range for a value beyond the table.
QString libraryScopeName(LibraryScope scope) { return QString::fromLatin1(kScopes.at(size_t(scope))); }
std::optional<LibraryScope> libraryScopeFromName(const QString& name) {
    return fromName<LibraryScope>(kScopes, name);
}
QString typeFilterName(TypeFilter filter) { return QString::fromLatin1(kFilters.at(size_t(filter))); }
std::optional<TypeFilter> typeFilterFromName(const QString& name) { return fromName<TypeFilter>(kFilters, name); }
QString sortModeName(SortMode mode) { return QString::fromLatin1(kSorts.at(size_t(mode))); }
std::optional<SortMode> sortModeFromName(const QString& name) { return fromName<SortMode>(kSorts, name); }

}  // namespace corvane
