/*
 * Pins down how a sign-in failure becomes the one line a user reads, and how header colours are
 * kept dark enough for white text. The error tests feed exceptions and plain texts through the
 * same formatter and compare with the localised texts. The colour tests check lightness,
 * saturation and luminance against fixed limits.
 */
#include "pages/account/auth_page_colors.h"
#include "pages/account/panel_error_text.h"

#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "panel/panel_error.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <typeinfo>

namespace korvel::account {
namespace {

using l10n::texts;

// The static type E is what gets stored, so each case must pass its concrete error type for the
// formatter to tell a type error from a plain message.
template <class E>
std::exception_ptr failureOf(E e)
{
    return std::make_exception_ptr(std::move(e));
}

// Provokes a genuine library exception by reading a string as an int. Should nothing be thrown,
// the null result would read as "no failure" and its case would fail on the text.
std::exception_ptr jsonTypeError()
{
    try {
        const nlohmann::json value = "text";
        (void)value.get<int>();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(PanelErrorText, ShapesFailuresIntoBannerTexts)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString expected;
    };
    // Built inside the test body, because texts() needs the language loaded first. "Exception: "
    // strips down to nothing and so gets the retry text. "FormatException: ..." also contains that
    // prefix but must be taken as a parse failure, not shown with the prefix cut out.
    const Case cases[] = {
        {"a plain message", failureOf(panel::MessageError(QStringLiteral("Wrong password"))),
         QStringLiteral("Wrong password")},
        {"the exception prefix goes", failureOf(Error(QStringLiteral("Exception: Account banned"))),
         QStringLiteral("Account banned")},
        {"instance-of noise goes and blanks are trimmed", failureOf(Error(QStringLiteral("  Instance of Timeout  "))),
         QStringLiteral("Timeout")},
        {"an empty message", failureOf(Error(QStringLiteral("Exception: "))), texts().loginFailedRetry()},
        {"no failure at all", nullptr, texts().loginFailedRetry()},
        {"a type error", failureOf(TypeError(QStringLiteral("expected a map"))), texts().panelResponseFormatError()},
        {"a format error", failureOf(FormatError(QStringLiteral("bad date"))), texts().panelResponseFormatError()},
        {"a JSON type error", jsonTypeError(), texts().panelResponseFormatError()},
        {"a bad cast", failureOf(std::bad_cast()), texts().panelResponseFormatError()},
        {"a text naming a format exception", failureOf(Error(QStringLiteral("FormatException: Unexpected character"))),
         texts().panelResponseFormatError()},
        {"a text naming a subtype failure", failureOf(Error(QStringLiteral("'Null' is not a subtype of type 'Map'"))),
         texts().panelResponseFormatError()},
        {"a text naming a type cast", failureOf(Error(QStringLiteral("type cast failed"))),
         texts().panelResponseFormatError()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatPanelError(c.error), c.expected);
    }
}

TEST(PanelErrorText, TextFormMatchesTheFailureForm)
{
    EXPECT_EQ(formatPanelError(QStringLiteral("Exception: Too many requests")), QStringLiteral("Too many requests"));
    // A null text counts as an empty message and gets the same retry text as a missing failure.
    EXPECT_EQ(formatPanelError(QString()), texts().loginFailedRetry());
    EXPECT_FALSE(isPanelTechnicalParseError(std::exception_ptr()));
    EXPECT_FALSE(isPanelTechnicalParseError(QStringLiteral("Network time-out")));
}

TEST(AuthPageColors, HeaderDarkensUntilWhiteTextReads)
{
    // Pure yellow in a light theme: 0.26 is too bright, 0.23 is the first step that is dark enough.
    const QColor yellow = authHeaderBackground(QColor(255, 255, 0), false);
    EXPECT_NEAR(yellow.hslHueF(), 60.0 / 360.0, 0.01);
    // By the usual sRGB formula, full yellow has a luminance of about 0.22 at lightness 0.26 and
    // about 0.17 at 0.23, against the limit of 0.18. Hue has to survive the darkening.
    EXPECT_NEAR(yellow.lightnessF(), 0.23, 0.01);
    EXPECT_LE(relativeLuminance(yellow), 0.18);

    // A blue is dark enough at the starting lightness of either theme.
    EXPECT_NEAR(authHeaderBackground(QColor(0x19, 0x76, 0xD2), false).lightnessF(), 0.26, 0.01);
    EXPECT_NEAR(authHeaderBackground(QColor(0x19, 0x76, 0xD2), true).lightnessF(), 0.22, 0.01);

    // A pale seed gets the minimum saturation.
    EXPECT_NEAR(authHeaderBackground(QColor(200, 190, 190), true).hslSaturationF(), 0.55, 0.01);
}

TEST(AuthPageColors, LightForegroundOnDarkColours)
{
    EXPECT_TRUE(needsLightForeground(QColor(20, 40, 90)));
    EXPECT_FALSE(needsLightForeground(QColor(Qt::white)));
    EXPECT_FALSE(needsLightForeground(QColor(255, 235, 59)));
    EXPECT_NEAR(relativeLuminance(QColor(Qt::white)), 1.0, 1e-6);
    EXPECT_NEAR(relativeLuminance(QColor(Qt::black)), 0.0, 1e-6);
}

} // namespace
} // namespace korvel::account
