#pragma once

#include "core/theme/app_tokens.h"
#include "core/theme/color_scheme.h"

#include <QString>

namespace corvane {

// One complete theme for a brightness and a language, as AppTheme builds it.
struct ThemeData {
    ColorScheme colors;
    AppTokens tokens;
    QString fontFamily;
    double bodyLineHeight = 1.35;

    bool operator==(const ThemeData&) const = default;
};

}  // namespace corvane
