#pragma once

#include <QString>

#include <optional>

namespace corvane {

// The shell's sections, in sidebar order.
enum class AppSection { device, photos, videos, favorites, hidden, albums, transfers, settings, about };

QString appSectionName(AppSection section);
std::optional<AppSection> appSectionFromName(const QString& name);

}  // namespace corvane
