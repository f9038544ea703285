#pragma once

// The panel's long texts (Markdown, HTML fragments, whole HTML documents, HTML with Markdown heading lines, plain
// text) turned into one clean HTML fragment for the rich-text view. Pure text functions: no step fails; patterns
// that do not match leave the text as it was. Scripts, style sheets, link and meta elements and titles never
// reach the renderer, whichever path a text takes.

#include <QString>

namespace korvel::richtext {

// The fragment for any text: "<p></p>" for a blank one; Markdown converted (GitHub dialect, raw HTML passed through
// and then cleaned like HTML); text with tags cleaned by prepareHtmlForRendering; anything else one escaped
// paragraph.
QString resolveRichHtmlData(const QString& raw);

bool looksLikeMarkdown(const QString& text);
bool looksLikeHtmlDocument(const QString& text);

// The clean-up of HTML: shell unwrapped, Markdown heading lines turned into headings, document parts and
// non-content elements removed, buttons turned into styled spans.
QString prepareHtmlForRendering(const QString& html);
// The inner content of a text that is one div whose class holds custom-html-style; else the text unchanged.
QString unwrapCustomHtmlStyleShell(const QString& html);
// Lines of one to six "#", white space and a title become h1..h6 elements; every other line stays as it was.
QString preprocessHybridMarkdownHeaders(const QString& html);
// Removes a leading byte-order mark, the doctype, style and head elements, the html and body wrappers (keeping
// the first body's content), scripts, link and meta elements and titles.
QString removeNonContentElements(const QString& html);
// "&", "<" and ">" as entities.
QString escapePlainText(const QString& text);
// GitHub-flavoured Markdown to HTML as the converter gives it (raw HTML passed through, not yet cleaned).
QString markdownToHtml(const QString& markdown);

} // namespace korvel::richtext
