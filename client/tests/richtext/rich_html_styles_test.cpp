#include "richtext/rich_html_styles.h"

#include <gtest/gtest.h>

namespace korvel::richtext {
namespace {

QString declarations(const RichHtmlStyles& styles, const QString& selector)
{
    for (const auto& [s, d] : styles) {
        if (s == selector) {
            return d;
        }
    }
    return QStringLiteral("<none>");
}

TEST(RichHtmlStyles, UseTheSchemesRolesAndTheTextThemesSizes)
{
    material::Scheme scheme;
    scheme.onSurface = 0xFF111111;
    scheme.primary = 0xFF3366CC;
    scheme.surfaceContainerHighest = 0xFFE0E0E0;
    scheme.primaryContainer = 0xFFAABBCC;
    RichHtmlFontSizes sizes;
    sizes.titleLarge = 22;
    const RichHtmlStyles styles = buildRichHtmlStyles(scheme, sizes);

    EXPECT_EQ(cssColor(0xFF3366CC, 0.6), QStringLiteral("#993366CC"));
    EXPECT_TRUE(declarations(styles, QStringLiteral("body")).contains(QStringLiteral("color: #FF111111")));
    // The highest surface container at 0.55 backs code, pre and the boxes.
    for (const char* selector : {"code", "pre", ".info-box", ".faq-item"}) {
        EXPECT_TRUE(declarations(styles, QString::fromLatin1(selector)).contains(QStringLiteral("#8CE0E0E0")))
            << selector;
    }
    EXPECT_TRUE(declarations(styles, QStringLiteral("th")).contains(QStringLiteral("#59AABBCC")));
    EXPECT_TRUE(declarations(styles, QStringLiteral("h1")).contains(QStringLiteral("font-size: 24px")));
    EXPECT_TRUE(declarations(styles, QStringLiteral("h2")).contains(QStringLiteral("font-size: 22px")));
    EXPECT_TRUE(richHtmlStyleSheet(styles).contains(QStringLiteral("blockquote { ")));
}

} // namespace
} // namespace korvel::richtext
