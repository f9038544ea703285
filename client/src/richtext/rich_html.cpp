/*
 * Turns a raw text into an HTML fragment by sorting it with pattern tests and running the
 * conversion that fits. resolveRichHtmlData decides: the Markdown test comes first and itself
 * rules out HTML documents, then a search for a tag leads to prepareHtmlForRendering, and what
 * remains is escaped into one paragraph. The Markdown path and the HTML path both run
 * removeNonContentElements. The patterns are static locals, compiled on first use and shared by
 * later calls; no other state is kept between calls.
 */
#include "richtext/rich_html.h"

#include <QRegularExpression>
#include <QStringList>

#include <md4c-html.h>

namespace korvel::richtext {

namespace {

using RE = QRegularExpression;

RE caseless(const QString& pattern) { return RE(pattern, RE::CaseInsensitiveOption); }

int countMatches(const RE& re, const QString& text)
{
    int count = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

bool containsTag(const QString& text)
{
    static const RE tag = caseless(QStringLiteral("<[a-z][\\s\\S]*?>"));
    return text.contains(tag);
}

} // namespace

QString escapePlainText(const QString& text)
{
    // The ampersand goes first: replaced last, it would turn the "&lt;" just written into
    // "&amp;lt;".
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

bool looksLikeHtmlDocument(const QString& text)
{
    QString start = text;
    qsizetype i = 0;
    while (i < start.size() && start.at(i).isSpace()) {
        ++i;
    }
    start = start.mid(i).toLower();
    if (start.startsWith(QLatin1String("<!doctype")) || start.startsWith(QLatin1String("<html"))) {
        return true;
    }
    static const RE body = caseless(QStringLiteral("<body[\\s>]"));
    if (text.contains(body)) {
        return true;
    }
    // Opening and closing tags both count, so "<p>a</p>" gives 2 and passes, while a lone "<img>"
    // gives 1 and does not.
    static const RE blocks =
        caseless(QStringLiteral("</?(?:div|p|h[1-6]|ul|ol|li|table|img|a|span|section|article)\\b"));
    return countMatches(blocks, text) >= 2;
}

bool looksLikeMarkdown(const QString& text)
{
    if (text.trimmed().isEmpty() || looksLikeHtmlDocument(text)) {
        return false;
    }
    // One opening block tag rules Markdown out. Inline tags need two opening ones for that, so "a
    // <b>x</b>" can still count as Markdown while "<b>x</b> <i>y</i>" cannot.
    static const RE blockTag = caseless(QStringLiteral("<\\s*(?:img|div|p|h[1-6]|ul|ol|blockquote|table)\\b"));
    if (text.contains(blockTag)) {
        return false;
    }
    static const RE openTag = caseless(QStringLiteral("<[a-z][a-z0-9]*\\b"));
    if (containsTag(text) && countMatches(openTag, text) >= 2) {
        return false;
    }
    static const QList<RE> marks = [] {
        QList<RE> list;
        for (const char* p : {"^#{1,6}\\s", "\\*\\*[^*\\n]+\\*\\*", "!\\[.*?\\]\\(.*?\\)", "^\\s*[-*+]\\s+\\S",
                              "^\\s*\\d+\\.\\s+\\S", "^```", "^\\|.*\\|$"}) {
            // Multiline mode lets ^ and $ match at each line, so a mark on a later line counts
            // too.
            list.append(RE(QString::fromLatin1(p), RE::MultilineOption));
        }
        return list;
    }();
    for (const RE& mark : marks) {
        if (text.contains(mark)) {
            return true;
        }
    }
    // With no mark found, a text of four or more lines that holds no "<" still goes to the
    // converter.
    return text.split(QLatin1Char('\n')).size() > 3 && !text.contains(QLatin1Char('<'));
}

QString unwrapCustomHtmlStyleShell(const QString& html)
{
    // The greedy group runs to the last "</div>", so the closing tags of inner divs stay in the
    // content.
    static const RE shell = caseless(QStringLiteral(
        "^<div\\b[^>]*\\bclass\\s*=\\s*[\"'][^\"']*custom-html-style[^\"']*[\"'][^>]*>([\\s\\S]*)</div>\\s*$"));
    const QString trimmed = html.trimmed();
    const auto match = shell.match(trimmed);
    return match.hasMatch() ? match.captured(1).trimmed() : html;
}

QString preprocessHybridMarkdownHeaders(const QString& html)
{
    static const RE heading(QStringLiteral("^(#{1,6})\\s+(.+)$"));
    QStringList lines = html.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('<'))) {
            continue;
        }
        // Matched on the trimmed line, so an indented heading counts. "## Title" captures two
        // signs and becomes "<h2>Title</h2>"; "#Title" has no white space after the sign and
        // stays.
        const auto match = heading.match(trimmed);
        if (match.hasMatch()) {
            const QString n = QString::number(match.capturedLength(1));
            // Both values go into one arg call, so a "%1" inside the title is not taken for a
            // place marker.
            line = QStringLiteral("<h%1>%2</h%1>").arg(n, match.captured(2).trimmed());
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString removeNonContentElements(const QString& html)
{
    static const RE bom(QStringLiteral("^\\x{FEFF}"));
    static const RE doctype = caseless(QStringLiteral("<!DOCTYPE[^>]*>"));
    static const RE style = caseless(QStringLiteral("<style[^>]*>[\\s\\S]*?</style>"));
    static const RE head = caseless(QStringLiteral("<head[^>]*>[\\s\\S]*?</head>"));
    static const RE body = caseless(QStringLiteral("<body[^>]*>([\\s\\S]*?)</body>"));
    static const RE htmlTag = caseless(QStringLiteral("</?html[^>]*>"));
    // An element left open runs to the end of the text, as a browser reads it.
    static const RE script = caseless(QStringLiteral("<script[^>]*(?:>[\\s\\S]*?(?:</script\\s*>|$)|$)"));
    static const RE openStyle = caseless(QStringLiteral("<style[^>]*(?:>[\\s\\S]*?(?:</style\\s*>|$)|$)"));
    static const RE link = caseless(QStringLiteral("<link[^>]*/?>"));
    static const RE meta = caseless(QStringLiteral("<meta[^>]*/?>"));
    static const RE title = caseless(QStringLiteral("<title[^>]*(?:>[\\s\\S]*?(?:</title\\s*>|$)|$)"));

    QString out = html;
    out.remove(bom);
    out.remove(doctype);
    out.remove(style);
    out.remove(head);
    // With a body found, everything outside it is dropped; without one, just the html tags are
    // taken off and the rest stays.
    const auto bodyMatch = body.match(out);
    if (bodyMatch.hasMatch()) {
        out = bodyMatch.captured(1).trimmed();
    } else {
        out.remove(htmlTag);
    }
    // A removal can join the text around it into a new element ("<scr<script></script>ipt>"), so the removals
    // repeat until nothing changes.
    QString before;
    do {
        // Each round can only shorten the text or leave it alone, so the loop ends.
        before = out;
        out.remove(script);
        out.remove(openStyle);
        out.remove(link);
        out.remove(meta);
        out.remove(title);
    } while (out != before);
    return out;
}

QString prepareHtmlForRendering(const QString& html)
{
    QString out = html.trimmed();
    if (out.isEmpty()) {
        return out;
    }
    out = unwrapCustomHtmlStyleShell(out);
    out = preprocessHybridMarkdownHeaders(out);
    // Before the clean-up, so that what the removal joins is cleaned too.
    static const RE iconFont = caseless(QStringLiteral("<i\\s[^>]*class=\"[^\"]*fa[^\"]*\"[^>]*>\\s*</i>"));
    out.remove(iconFont);
    out = removeNonContentElements(out);

    // Linked buttons go before lone ones: the next pattern would match the button inside the link
    // and leave nothing for this one.
    static const RE linkedButton =
        caseless(QStringLiteral("<a(\\s[^>]*)>\\s*<button[^>]*>([\\s\\S]*?)</button>\\s*</a>"));
    // blockBoxes looks for exactly this order of attributes and tags, so the two must change
    // together.
    out.replace(linkedButton,
                QStringLiteral("<a\\1 class=\"html-import-btn\"><span class=\"html-btn\">\\2</span></a>"));
    static const RE button = caseless(QStringLiteral("<button([^>]*)>([\\s\\S]*?)</button>"));
    out.replace(button, QStringLiteral("<span class=\"html-btn\"\\1>\\2</span>"));
    return out.trimmed();
}

QString markdownToHtml(const QString& markdown)
{
    const QByteArray input = markdown.toUtf8();
    QByteArray output;
    // The converter hands its output over in pieces with a length; they are gathered as UTF-8
    // bytes and decoded once at the end.
    md_html(
        input.constData(), static_cast<MD_SIZE>(input.size()),
        [](const MD_CHAR* text, MD_SIZE size, void* sink) { static_cast<QByteArray*>(sink)->append(text, size); },
        &output, MD_DIALECT_GITHUB, 0);
    return QString::fromUtf8(output);
}

QString resolveRichHtmlData(const QString& raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty()) {
        return QStringLiteral("<p></p>");
    }
    if (looksLikeMarkdown(text)) {
        // Raw HTML passes through the converter; it is cleaned like any other HTML before it reaches the view.
        return removeNonContentElements(markdownToHtml(text));
    }
    // A letter must follow the "<", so "a < b" is no tag and ends as "<p>a &lt; b</p>".
    static const RE tag = caseless(QStringLiteral("<[a-zA-Z][\\s\\S]*?>"));
    if (text.contains(tag)) {
        return prepareHtmlForRendering(text);
    }
    return QStringLiteral("<p>") + escapePlainText(text) + QStringLiteral("</p>");
}

} // namespace korvel::richtext
