#pragma once

#include <QString>

#include <optional>

namespace corvane {

// What part of the library the gallery shows.
enum class LibraryScope { all, videos, favorites, hidden, album };
// Which media types pass the type filter.
enum class TypeFilter { all, photos, videos, live };
// Order of the visible list.
enum class SortMode { newest, oldest, name, size };

QString libraryScopeName(LibraryScope scope);
std::optional<LibraryScope> libraryScopeFromName(const QString& name);
QString typeFilterName(TypeFilter filter);
std::optional<TypeFilter> typeFilterFromName(const QString& name);
QString sortModeName(SortMode mode);
std::optional<SortMode> sortModeFromName(const QString& name);

}  // namespace corvane
