/*
 * Checks the text side of rich content: telling Markdown from HTML, turning either into an HTML
 * fragment, and cleaning that fragment. The classifiers are tested alone first, then the full
 * resolution that picks a path from them, then the cleaning and heading steps for HTML. Outside
 * the raw-element test, results are compared as exact strings, so blanks, newlines and attribute
 * order count. Table rows are traced by name, so a failure points at its row.
 */
#include "richtext/rich_html.h"

#include <gtest/gtest.h>

namespace korvel::richtext {
namespace {

// The two answers are separate questions: a text may be neither, as plain text and short inline
// HTML are, but no row expects both at once.
struct Kind {
    const char* name;
    const char* text;
    bool markdown;
    bool document;
};

TEST(RichHtml, TellsMarkdownAndDocumentsApart)
{
    // Several rows sit on either side of a threshold: five plain lines count as Markdown and three
    // do not; two inline tags outweigh bold marks, one does not outweigh a heading;
    // "<span>a</span>" is a document because its opening and closing tags both count, while
    // "<span>a" has just one.
    const Kind cases[] = {
        {"blank", "  \n ", false, false},
        {"five plain lines", "a\nb\nc\nd\ne", true, false},
        {"three plain lines", "a\nb\nc", false, false},
        {"two inline tags beat bold marks", "**x** <b>y</b> and <i>z</i>", false, false},
        {"one inline tag with a heading", "# Title\n<b>bold</b>", true, false},
        {"heading", "## Price", true, false},
        {"bold on one line", "a **b** c", true, false},
        {"image", "see ![x](http://h/a.png)", true, false},
        {"bullet", "  - item", true, false},
        {"numbered", "1. first", true, false},
        {"fence", "```\ncode\n```", true, false},
        {"table row", "|a|b|", true, false},
        {"heading needs a blank", "#hashtag", false, false},
        {"block tag", "<p>x</p> **y**", false, true},
        {"doctype", "  <!DOCTYPE html><p>x", false, true},
        {"html element", "<HTML><b>x</b></HTML>", false, true},
        {"body element", "<body>x", false, true},
        {"two block tags", "<span>a</span>", false, true},
        {"one block tag", "<span>a", false, false},
    };
    for (const Kind& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(looksLikeMarkdown(QString::fromUtf8(c.text)), c.markdown);
        EXPECT_EQ(looksLikeHtmlDocument(QString::fromUtf8(c.text)), c.document);
    }
}

// Input and exact expected output; the cleaning and heading tests below reuse it with other
// functions.
struct Resolution {
    const char* name;
    const char* raw;
    const char* html;
};

TEST(RichHtml, ResolvesEachKindOfText)
{
    // Empty and blank input still give a paragraph, not an empty string. Plain text loses its
    // outer blanks before it is escaped and keeps its inner newlines, while converted Markdown
    // ends with the converter's own newline.
    const Resolution cases[] = {
        {"empty", "", "<p></p>"},
        {"blank", " \n\t ", "<p></p>"},
        {"plain text is escaped", " a < b && c > d ", "<p>a &lt; b &amp;&amp; c &gt; d</p>"},
        {"three lines stay one paragraph", "a\nb\nc", "<p>a\nb\nc</p>"},
        {"markdown", "## Title\n\n**bold**", "<h2>Title</h2>\n<p><strong>bold</strong></p>\n"},
        {"gfm table", "|a|b|\n|---|---|\n|1|2|",
         "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n"
         "</tr>\n</tbody>\n</table>\n"},
        {"html", "<b>x</b> <i>y</i>", "<b>x</b> <i>y</i>"},
    };
    for (const Resolution& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveRichHtmlData(QString::fromUtf8(c.raw)), QString::fromUtf8(c.html));
    }
}

TEST(RichHtml, RawHtmlInMarkdownIsCleanedLikeHtml)
{
    // Markdown may hold one raw element (two make it HTML); whichever it is, it never reaches the view.
    const struct {
        const char* name;
        const char* element;
        // Text that occurs in the element alone. It must be absent in any form, so an element that
        // was merely escaped and shown as text would fail too.
        const char* gone;
    } cases[] = {
        {"script", "<script>alert(1)</script>", "alert(1)"},
        {"script with attributes", "<SCRIPT src=\"https://x/a.js\"></SCRIPT>", "a.js"},
        {"style", "<style>p{display:none}</style>", "display:none"},
        {"link", "<link rel=\"stylesheet\" href=\"file:///etc/x.css\">", "x.css"},
        {"meta", "<meta http-equiv=\"refresh\" content=\"0;url=https://x\">", "refresh"},
        {"title", "<title>Phish</title>", "Phish"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString markdown = QStringLiteral("# Notice\n\n%1\n\n**read** this").arg(QString::fromUtf8(c.element));
        // Guards the premise: were this text classed as HTML, the checks below would pass through
        // the other path and prove nothing about Markdown.
        ASSERT_TRUE(looksLikeMarkdown(markdown));
        const QString html = resolveRichHtmlData(markdown);
        EXPECT_FALSE(html.contains(QString::fromUtf8(c.gone))) << html.toStdString();
        // The neighbours on both sides must survive. A link or meta element has no end tag, so a
        // removal that ran on looking for one would swallow the bold text.
        EXPECT_TRUE(html.contains(QLatin1String("<h1>Notice</h1>")));
        EXPECT_TRUE(html.contains(QLatin1String("<strong>read</strong>")));
    }
    // Code that shows markup stays: the converter escaped it.
    EXPECT_TRUE(resolveRichHtmlData(QStringLiteral("# Code\n\n```\n<script>shown()</script>\n```"))
                    .contains(QLatin1String("&lt;script&gt;shown()&lt;/script&gt;")));
}

TEST(RichHtml, PastedDocumentYieldsItsTrimmedBody)
{
    // The byte order mark stands before the doctype and must not hide it. The head goes with its
    // title and style, the script goes from the body, and the newlines and indent left around the
    // paragraph are trimmed.
    const QString doc = QChar(0xFEFF)
                        + QStringLiteral("<!DOCTYPE html><html><head><title>T</title><style>body{}</style></head>"
                                         "<body class=\"x\">\n  <p>Hello</p><script>evil()</script>\n</body></html>");
    EXPECT_EQ(prepareHtmlForRendering(doc), QStringLiteral("<p>Hello</p>"));
}

TEST(RichHtml, CleansHtml)
{
    // The shell is unwrapped just when its closing tag ends the text; the nested div in the first
    // row shows that the last closing tag is the one matched. A button turns into a span without
    // its click handler, and a link around it takes the class that styles it as a button.
    const Resolution cases[] = {
        {"shell unwrapped", " <div class=\"a custom-html-style\"><p>x</p><div>y</div></div> ", "<p>x</p><div>y</div>"},
        {"shell kept when more follows", "<div class=\"custom-html-style\">x</div><p>y</p>",
         "<div class=\"custom-html-style\">x</div><p>y</p>"},
        {"html wrapper without body", "<html lang=\"en\"><p>x</p></html>", "<p>x</p>"},
        {"link around button",
         "<a href=\"https://h/i\" id=\"k\">\n <button class=\"b\" onclick=\"go()\">Import</button> </a>",
         "<a href=\"https://h/i\" id=\"k\" class=\"html-import-btn\"><span class=\"html-btn\">Import</span></a>"},
        {"lone button", "<button type=\"button\">Go</button>", "<span class=\"html-btn\" type=\"button\">Go</span>"},
        {"empty icon-font element", "<p><i class=\"fas fa-star\"> </i>Star</p>", "<p>Star</p>"},
        {"icon element with content stays", "<p><i class=\"fa\">!</i></p>", "<p><i class=\"fa\">!</i></p>"},
        {"meta and link", "<meta charset=\"utf-8\"><link rel=\"icon\" href=\"x\"/><p>x</p>", "<p>x</p>"},
        // An element left open runs to the end; what a removal joins into a new element goes too.
        {"script left open", "<p>a</p><script>evil()\f/script>", "<p>a</p>"},
        {"script tag cut short", "<p>a</p><script", "<p>a</p>"},
        {"style and title left open", "<p>a</p><title>T<style>p{display:none}", "<p>a</p>"},
        {"script joined by a removed script", "<p>a</p><scr<script></script>ipt>x()</script><p>b</p>",
         "<p>a</p><p>b</p>"},
        {"script joined by a removed icon", "<p>x</p><scr<i class=\"fa\"></i>ipt>evil()</script><p>y</p>",
         "<p>x</p><p>y</p>"},
    };
    for (const Resolution& c : cases) {
        SCOPED_TRACE(c.name);
        // One pass is not enough for the joined rows: taking "<script></script>" out of
        // "<scr<script></script>ipt>" leaves a new "<script>", and removing an empty icon element
        // can do the same, so scripts have to be looked for again after each.
        EXPECT_EQ(prepareHtmlForRendering(QString::fromUtf8(c.raw)), QString::fromUtf8(c.html));
    }
}

TEST(RichHtml, MarkdownHeadingLinesInHtmlBecomeHeadings)
{
    // The number of marks gives the level, so "###" becomes h3, and seven marks are past h6. A
    // converted line loses its outer blanks; a line that is no heading keeps them.
    const Resolution cases[] = {
        {"two", "## Price", "<h2>Price</h2>"},
        {"three with leading blanks", "   ###   Plans  ", "<h3>Plans</h3>"},
        {"seven stays", "####### Deep", "####### Deep"},
        {"no blank stays", "##Price", "##Price"},
        {"tag line stays", "<p># x</p>", "<p># x</p>"},
        {"other lines keep their space", "<p>a</p>\n  text  \n# One", "<p>a</p>\n  text  \n<h1>One</h1>"},
    };
    for (const Resolution& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preprocessHybridMarkdownHeaders(QString::fromUtf8(c.raw)), QString::fromUtf8(c.html));
    }
    // The block tags make this HTML despite its heading line, so the Markdown converter does not
    // see it and the heading step has to turn "## Price" into an h2 itself.
    EXPECT_EQ(resolveRichHtmlData(QStringLiteral("<p>Intro</p>\n## Price\n<div>9</div>")),
              QStringLiteral("<p>Intro</p>\n<h2>Price</h2>\n<div>9</div>"));
}

} // namespace
} // namespace korvel::richtext
