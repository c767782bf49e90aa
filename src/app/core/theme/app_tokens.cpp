/*
 * Supplies the dark and light token colours and the colour blend that both AppTokens and
 * ColorScheme use for theme transitions.
 */
#include "core/theme/app_tokens.h"

#include <algorithm>

namespace corvane {

AppTokens AppTokens::dark() {
    // The values are matched to the fields by position, from sidebar to danger, so reordering the
    // fields in the class would silently swap colours here and in light() and lerp().
    return {QColor(0x0E1322), QColor(0x111827), QColor(0x1A2235), QColor(0x243047), QColor(0x98A2B8),
            QColor(0x6B7591), QColor(0x10B981), QColor(0xF59E0B), QColor(0xF43F5E)};
}

AppTokens AppTokens::light() {
    return {QColor(Qt::white), QColor(Qt::white), QColor(0xEEF1F8), QColor(0xE2E6F0), QColor(0x565F7A),
            QColor(0x8A92A8), QColor(0x047857), QColor(0xB45309), QColor(0xBE123C)};
}

QColor lerpColor(const QColor& a, const QColor& b, double t) {
    // Keeps the result between a and b. A channel going from 0 to 255 at t = 0.25 comes out near
    // 64.
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
    const QColor ra = a.toRgb();
    const QColor rb = b.toRgb();
    return QColor::fromRgbF(mix(ra.redF(), rb.redF()), mix(ra.greenF(), rb.greenF()), mix(ra.blueF(), rb.blueF()),
                            mix(ra.alphaF(), rb.alphaF()));
}

AppTokens AppTokens::lerp(const AppTokens& a, const AppTokens& b, double t) {
    return {lerpColor(a.sidebar, b.sidebar, t),       lerpColor(a.card, b.card, t),
            lerpColor(a.surfaceAlt, b.surfaceAlt, t), lerpColor(a.border, b.border, t),
            lerpColor(a.textMuted, b.textMuted, t),   lerpColor(a.textFaint, b.textFaint, t),
            lerpColor(a.success, b.success, t),       lerpColor(a.warning, b.warning, t),
            lerpColor(a.danger, b.danger, t)};
}

}  // namespace corvane
