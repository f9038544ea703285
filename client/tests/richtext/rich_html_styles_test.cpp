/*
 * Tests how a colour scheme and font sizes become pairs of selector and declarations, how
 * translucent colours are flattened onto a surface, and how blockBoxes rewrites HTML into tables
 * and button images. A button's label travels inside the image name: buttonObjectName encodes it
 * and buttonObjectLabel reads it back. Many checks look for a fragment, so other declarations may
 * stand beside it.
 */
#include "richtext/rich_html_styles.h"

#include <gtest/gtest.h>

namespace korvel::richtext {
namespace {

// The first match wins. An absent selector gives a marker that holds none of the fragments looked
// for, so those checks fail.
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

    // Alpha comes first, in Qt's #AARRGGBB order: 0.6 * 255 = 153, which is 0x99.
    EXPECT_EQ(cssColor(0xFF3366CC, 0.6), QStringLiteral("#993366CC"));
    EXPECT_TRUE(declarations(styles, QStringLiteral("body")).contains(QStringLiteral("color: #FF111111")));
    // The highest surface container at 0.55 backs code, pre and the boxes.
    for (const char* selector : {"code", "pre", ".info-box", ".faq-item"}) {
        // 0.55 * 255 = 140.25 becomes 140, which is 0x8C.
        EXPECT_TRUE(declarations(styles, QString::fromLatin1(selector)).contains(QStringLiteral("#8CE0E0E0")))
            << selector;
    }
    // 0x59 is 89 of 255, so about 35 % of the primary container.
    EXPECT_TRUE(declarations(styles, QStringLiteral("th")).contains(QStringLiteral("#59AABBCC")));
    EXPECT_TRUE(declarations(styles, QStringLiteral("h1")).contains(QStringLiteral("font-size: 24px")));
    EXPECT_TRUE(declarations(styles, QStringLiteral("h2")).contains(QStringLiteral("font-size: 22px")));
    EXPECT_TRUE(richHtmlStyleSheet(styles).contains(QStringLiteral("blockquote { ")));
    EXPECT_TRUE(declarations(styles, QStringLiteral("strong")).contains(QStringLiteral("color: #FF111111")))
        << "bold text in the link colour passes for a link";
}

TEST(RichHtmlStyles, TranslucentColoursAreLaidOnTheSurfaceOnce)
{
    const RichHtmlStyles styles = {
        {QStringLiteral("th"), QStringLiteral("color: #FF112233; background-color: #80FF0000;")}};
    // Over black, a red of 255 at alpha 0x80 gives 255 * 128 / 255 = 128, so the background
    // becomes #FF800000. The text colour is already opaque and stays as it is.
    const RichHtmlStyles opaque = opaqueOn(styles, 0xFF000000);
    EXPECT_EQ(declarations(opaque, QStringLiteral("th")),
              QStringLiteral("color: #FF112233; background-color: #FF800000;"));
}

TEST(RichHtmlStyles, LineHeightsAreMultiplesOfTheBodyFontInPixels)
{
    // A percentage would scale each line's own height, a picture's too.
    const RichHtmlStyles styles = buildRichHtmlStyles(material::Scheme{});
    for (const char* selector : {"body", "p", "li", ".faq-answer"}) {
        EXPECT_TRUE(
            declarations(styles, QString::fromLatin1(selector)).contains(QStringLiteral("line-height: 23.1px;")))
            << selector;
    }
    // The fragment would match a percentage such as 165% or a bare factor such as 1.65, whereas
    // 23.1px begins with a 2.
    EXPECT_FALSE(richHtmlStyleSheet(styles).contains(QStringLiteral("line-height: 1"))) << "no percentage";
}

TEST(RichHtmlStyles, BoxesBecomeOneCellTablesAndButtonsButtonObjects)
{
    material::Scheme scheme;
    scheme.primary = 0xFF3366CC;
    scheme.onPrimary = 0xFFFFFFFF;
    // tables is the number of tables expected in the output, and each entry of kept must occur in
    // it word for word.
    struct Case {
        const char* name;
        QString html;
        int tables;
        QStringList kept;
    };
    // The first case needs closing tags paired by depth: of its three closing div tags, two belong
    // to the inner divs and stay, and only the third becomes the end of the table. The box that is
    // never closed has no such partner, so converting its opening tag would leave a table without
    // an end.
    const Case cases[] = {
        {"a box with a div inside keeps all of it",
         R"(<div class="faq-item"><div class="faq-question">Why?</div><div>Because.</div></div><p>After</p>)",
         1,
         {QStringLiteral("<div class=\"faq-question\">Why?</div><div>Because.</div></td></tr></table><p>After</p>"),
          QStringLiteral("style=\"padding: 14px;")}},
        {"a link around a button stays a link, around the button",
         R"(<a href="https://e.com/i" class="html-import-btn"><span class="html-btn">Import <b>now</b></span></a>)",
         0,
         {QStringLiteral("<a href=\"https://e.com/i\" style=\"text-decoration: none;\"><img src=\"")
          + buttonObjectName(QStringLiteral("Import now")) + QStringLiteral("\"></a>")}},
        {"a box around a button",
         R"(<div class="oneclick-block"><span class="html-btn" id="b">Go &amp; see</span></div>)",
         1,
         {QStringLiteral("<img src=\"") + buttonObjectName(QStringLiteral("Go & see")) + QStringLiteral("\""),
          QStringLiteral("style=\"padding: 16px;")}},
        {"a code block stands in a padded cell, without margins of its own inside",
         "<pre><code>mode: rule</code></pre>",
         1,
         {QStringLiteral("style=\"padding: 10px;"),
          QStringLiteral("<pre style=\"margin-top: 0; margin-bottom: 0;\"><code>mode: rule</code></pre>")}},
        {"a box never closed is left alone",
         R"(<div class="info-box"><p>Open)",
         0,
         {QStringLiteral("<div class=\"info-box\"><p>Open")}},
        {"a quotation stands in a cell whose left edge is its bar, its paragraphs in the quotation's colour",
         "<blockquote>\n<p>Traffic resets monthly.</p>\n</blockquote><p>After</p>",
         1,
         {QStringLiteral("border-left-width: 3px;"), QStringLiteral("font-style: italic;"),
          QStringLiteral("<p style=\"color: ") + cssColor(scheme.onSurfaceVariant)
              + QStringLiteral("; margin-bottom: 0;\">Traffic resets monthly.</p></td></tr></table><p>After</p>")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A button's label is plain text: the bold tags drop out and the entity is decoded, which
        // gives "Import now" and "Go & see" in the two button cases.
        const QString out = blockBoxes(c.html, scheme);
        EXPECT_EQ(out.count(QStringLiteral("<table")), c.tables) << out.toStdString();
        // Counting opening tags alone would let an unclosed table pass.
        EXPECT_EQ(out.count(QStringLiteral("<table")), out.count(QStringLiteral("</table>")));
        // With its closing quote the fragment finds the class of a button span left unconverted.
        // It does not occur in the link's class, html-import-btn.
        EXPECT_FALSE(out.contains(QStringLiteral("html-btn\""))) << out.toStdString();
        for (const QString& part : c.kept) {
            EXPECT_TRUE(out.contains(part)) << out.toStdString();
        }
    }
}

TEST(RichHtmlStyles, AButtonObjectCarriesItsLabel)
{
    // The labels cover a space, quotes, an ampersand, non-ASCII text and no text. A raw quote in
    // the name would end the src attribute early.
    for (const char* label : {"Import", "Go & see \"now\"", "导入订阅", ""}) {
        SCOPED_TRACE(label);
        const QString name = buttonObjectName(QString::fromUtf8(label));
        EXPECT_FALSE(name.contains(QLatin1Char('"')) || name.contains(QLatin1Char(' '))) << "fits in an attribute";
        EXPECT_EQ(buttonObjectLabel(name), QString::fromUtf8(label));
    }
    // nullopt tells an ordinary picture address from a button with an empty label, which gives an
    // empty string above.
    EXPECT_EQ(buttonObjectLabel(QStringLiteral("https://h/a.png")), std::nullopt);
}

} // namespace
} // namespace korvel::richtext
