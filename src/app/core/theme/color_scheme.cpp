/*
 * Blends two colour schemes field by field through lerpColor, for the steps of a theme transition.
 */
#include "core/theme/color_scheme.h"

#include "core/theme/app_tokens.h"

namespace corvane {

ColorScheme ColorScheme::lerp(const ColorScheme& a, const ColorScheme& b, double t) {
    ColorScheme out;
    // A flag cannot be mixed, so it flips at the midpoint: t = 0.49 still gives a's value, 0.5
    // already b's.
    out.dark = t < 0.5 ? a.dark : b.dark;
    out.primary = lerpColor(a.primary, b.primary, t);
    out.onPrimary = lerpColor(a.onPrimary, b.onPrimary, t);
    out.secondary = lerpColor(a.secondary, b.secondary, t);
    out.tertiary = lerpColor(a.tertiary, b.tertiary, t);
    out.surface = lerpColor(a.surface, b.surface, t);
    out.onSurface = lerpColor(a.onSurface, b.onSurface, t);
    out.error = lerpColor(a.error, b.error, t);
    out.hover = lerpColor(a.hover, b.hover, t);
    out.divider = lerpColor(a.divider, b.divider, t);
    return out;
}

}  // namespace corvane
