// The system's brightness and accent colour as the client reads them at start-up (SystemAppearance::create, the
// Windows implementation), with the user's personalisation values set in the registry.

#include "registry.h"
#include "ui/system_appearance.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

namespace korvel::ui {
namespace {

using namespace windows_tests;

const QString kDwm = QStringLiteral("Software\\Microsoft\\Windows\\DWM");
const QString kPersonalize = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");

// The saved values are declared before the appearance object, so they are captured before it is
// created and destroyed after it is gone. GoogleTest builds a new fixture for each test.
class WindowsAppearance : public ::testing::Test {
protected:
    const SavedValues dwm{kDwm, {QStringLiteral("AccentColor"), QStringLiteral("ColorizationColor")}};
    const SavedValues personalize{kPersonalize, {QStringLiteral("AppsUseLightTheme")}};
    const std::unique_ptr<SystemAppearance> appearance = SystemAppearance::create();
};

TEST_F(WindowsAppearance, ReadingTheAccentColourDoesNotFail)
{
    // Whatever the machine holds: an opaque colour, or none and the fallback seed.
    const std::optional<material::Argb> accent = appearance->accentColor();
    // No accent is a valid outcome here, so opacity is checked only when there is one: the shift
    // leaves just the alpha byte.
    if (accent) {
        EXPECT_EQ(*accent >> 24, 0xFFu);
    }
    EXPECT_EQ(appearance->accentOrFallback(), accent.value_or(kFallbackSeed));
}

TEST_F(WindowsAppearance, TheUsersAccentColourIsReadAsAnOpaqueColour)
{
    // Red and blue trade places between the two layouts, and alpha is forced to FF: 0x80CC8844
    // holds blue CC, green 88, red 44, giving 0xFF4488CC. The last row has no colorization value,
    // so its result can come only from the accent.
    const struct {
        const char* name;
        std::optional<DWORD> accent;       // 0xAABBGGRR, as the personalisation settings store it
        std::optional<DWORD> colorization; // 0xAARRGGBB, the window frames' colour
        material::Argb expected;
    } cases[] = {
        {"both set", 0xFF332211u, 0xC4112233u, 0xFF112233u},
        {"a translucent accent", 0x80CC8844u, 0xC44488CCu, 0xFF4488CCu},
        {"only the accent", 0xFF0078D7u, std::nullopt, 0xFFD77800u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : {std::pair{QStringLiteral("AccentColor"), c.accent},
                                          std::pair{QStringLiteral("ColorizationColor"), c.colorization}}) {
            if (value) {
                ASSERT_TRUE(writeDword(kDwm, name, *value));
            } else {
                // Without this, the last row would still find the 0xC44488CC written by the row
                // before it.
                deleteValue(kDwm, name);
            }
        }
        // One appearance object serves all rows, so each call has to reflect the registry as it is
        // now.
        EXPECT_EQ(appearance->accentColor(), c.expected);
        EXPECT_EQ(appearance->accentOrFallback(), c.expected);
    }
}

TEST_F(WindowsAppearance, TheBrightnessFollowsTheAppsThemeSetting)
{
    const struct {
        const char* name;
        std::optional<DWORD> appsUseLightTheme;
        bool dark;
    } cases[] = {{"dark", 0, true}, {"light", 1, false}, {"never chosen", std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.appsUseLightTheme) {
            ASSERT_TRUE(writeDword(kPersonalize, QStringLiteral("AppsUseLightTheme"), *c.appsUseLightTheme));
        } else {
            // The value 1 from the light row would otherwise remain, and the row would pass
            // without testing an absent value.
            deleteValue(kPersonalize, QStringLiteral("AppsUseLightTheme"));
        }
        EXPECT_EQ(appearance->isDark(), c.dark);
    }
}

} // namespace
} // namespace korvel::ui
