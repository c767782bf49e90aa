/*
 * Checks the theme's fixed values and how they change over time. AppTheme combines a mode with the
 * desktop's preference to decide between light and dark, then blends the colours from one token
 * set to the other through AppTokens::lerp-like steps over its animation time. SystemColorScheme
 * is tested separately, as the reader that turns a desktop value into a dark or not dark answer.
 */
#include "core/theme/app_theme.h"
#include "core/theme/system_color_scheme.h"

#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(AppTheme, LanguageChoosesFontAndBodyLineHeight) {
    struct Case {
        const char* language;
        const char* family;
        double lineHeight;
    };
    for (const Case& c : {Case{"fa", "Vazirmatn", 1.55}, Case{"en", "Inter", 1.35}}) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(AppTheme::fontFamilyFor(c.language), c.family);
        // Brightness must not affect the typography, so both variants are held to the same font
        // and line height.
        for (const ThemeData& t : {AppTheme::light(c.language), AppTheme::dark(c.language)}) {
            EXPECT_EQ(t.fontFamily, c.family);
            EXPECT_DOUBLE_EQ(t.bodyLineHeight, c.lineHeight);
        }
    }
}

TEST(AppTheme, BuildsBothTokenSetsWithTheBrandAndDangerAsError) {
    const ThemeData light = AppTheme::light("en");
    const ThemeData dark = AppTheme::dark("en");
    EXPECT_EQ(light.tokens, AppTokens::light());
    EXPECT_EQ(dark.tokens, AppTokens::dark());
    EXPECT_EQ(light.tokens.danger, QColor(0xBE123C));
    EXPECT_EQ(dark.tokens.sidebar, QColor(0x0E1322));
    // The error colour is tied to the danger token in both sets, so changing one alone breaks
    // this.
    EXPECT_EQ(light.colors.error, light.tokens.danger);
    EXPECT_EQ(dark.colors.error, dark.tokens.danger);
    EXPECT_EQ(light.colors.primary, QColor(0x5B5BF6));
    EXPECT_EQ(dark.colors.surface, QColor(0x0B0F1A));
    EXPECT_EQ(light.colors.surface, QColor(0xF4F6FB));
    EXPECT_FALSE(light.colors.dark);
    EXPECT_TRUE(dark.colors.dark);
}

TEST(AppTheme, ModeSystemFollowsTheDesktopAndIsLightWhenUnknown) {
    AppTheme theme(false);
    // With no animation the tokens switch at once, so they can be compared straight after each
    // call.
    theme.setAnimationDuration(0);
    EXPECT_EQ(theme.mode(), "system");
    EXPECT_FALSE(theme.isDark());
    theme.setSystemPrefersDark(true);
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(theme.tokens(), AppTokens::dark());
    theme.setMode("light");
    EXPECT_FALSE(theme.isDark());
    theme.setMode("dark");
    // The desktop now prefers light, but an explicit mode wins and the theme stays dark.
    theme.setSystemPrefersDark(false);
    EXPECT_TRUE(theme.isDark());
    // An unknown name falls back to "system", which then picks up the light preference set two
    // steps earlier.
    theme.setMode("anything else");
    EXPECT_EQ(theme.mode(), "system");
    EXPECT_FALSE(theme.isDark());
}

TEST(AppTheme, ABrightnessChangeBlendsTheColoursToTheNewSet) {
    AppTheme theme(false);
    QSignalSpy colors(&theme, &AppTheme::colorsChanged);
    theme.setMode("dark");
    EXPECT_TRUE(theme.isDark());
    // Still on the way: the blend runs over the animation's 200 ms.
    EXPECT_NE(theme.tokens(), AppTokens::dark());
    ASSERT_TRUE(QTest::qWaitFor([&] { return theme.tokens() == AppTokens::dark(); }, 2000));
    // A direct switch would signal once or so; more than two signals mean that intermediate
    // colours were published too.
    EXPECT_GT(colors.count(), 2);
    EXPECT_EQ(theme.colors(), AppTheme::dark("fa").colors);
}

TEST(AppTokens, LerpMovesEveryColourAndClampsTheFraction) {
    const AppTokens a = AppTokens::light();
    const AppTokens b = AppTokens::dark();
    EXPECT_EQ(AppTokens::lerp(a, b, 0), a);
    EXPECT_EQ(AppTokens::lerp(a, b, 1), b);
    // Fractions above 1 stop at the end colour instead of running past it.
    EXPECT_EQ(AppTokens::lerp(a, b, 7), b);
    const AppTokens half = AppTokens::lerp(a, b, 0.5);
    // The tolerance allows for rounding in the stored colour channels.
    EXPECT_NEAR(half.card.redF(), (a.card.redF() + b.card.redF()) / 2, 0.01);
    EXPECT_NEAR(half.danger.greenF(), (a.danger.greenF() + b.danger.greenF()) / 2, 0.01);
}

TEST(SystemColorScheme, ReadsThePortalValueThroughItsVariants) {
    struct Case {
        QVariant value;
        bool dark;
    };
    // Only the number 1 means dark, whether bare or inside one or two variants. 0, 2, the text
    // "dark" and an invalid value all count as not dark.
    const Case cases[] = {
        {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u)))), true},
        {QVariant::fromValue(QDBusVariant(1u)), true},
        {QVariant(1u), true},
        {QVariant::fromValue(QDBusVariant(2u)), false},
        {QVariant::fromValue(QDBusVariant(0u)), false},
        {QVariant(QStringLiteral("dark")), false},
        {QVariant(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemColorScheme::isDarkValue(c.value), c.dark) << c.value.typeName();
}

}  // namespace
}  // namespace corvane
