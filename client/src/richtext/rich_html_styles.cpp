/*
 * Writes the scheme's colours into CSS rules and reshapes both the rules and the fragment into
 * what the text browser can draw. On the way to the sheet, buildRichHtmlStyles makes rules with
 * translucent colours, opaqueOn blends these onto the surface, and richHtmlStyleSheet joins them
 * into text. The fragment goes through blockBoxes, which replaces buttons, code blocks, quotations
 * and box divs in that order. The sheet and the cells share the blending done by over, so equal
 * colours and opacities come out as equal values. The view relies on that to recognise the banner
 * by its fill.
 */
#include "richtext/rich_html_styles.h"

#include <QMap>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace korvel::richtext {

QString cssColor(material::Argb color, double opacity)
{
    const auto alpha = static_cast<unsigned>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0));
    return QStringLiteral("#%1%2")
        .arg(alpha, 2, 16, QLatin1Char('0'))
        .arg(color & 0xFFFFFFu, 6, 16, QLatin1Char('0'))
        .toUpper();
}

RichHtmlStyles buildRichHtmlStyles(const material::Scheme& s, const RichHtmlFontSizes& fonts)
{
    const QString onSurface = cssColor(s.onSurface);
    const QString primary = cssColor(s.primary);
    const QString surfaceTint = cssColor(s.surfaceContainerHighest, 0.55);
    // Ends with a semicolon and a space, as the info-box and faq-item rules append their margins
    // straight to it.
    const QString box =
        QStringLiteral("padding: 14px; background-color: %1; border-left: 4px solid %2; ").arg(surfaceTint, primary);
    // QString::number keeps six significant digits by default, so 14 * 1.65 is written as "23.1px"
    // without a binary rounding tail.
    const auto px = [](double v) { return QString::number(v) + QStringLiteral("px"); };
    const QString cell = QStringLiteral("padding: 6px 8px 6px 8px; ");
    // Line heights are multiples of the body's font size; the browser reads a percentage as a multiple of each
    // line's own height (a picture's too), so they are given in pixels, which it takes as a minimum.
    const QString lineHeight = QStringLiteral("line-height: ") + px(kBodyFontSize * kBodyLineHeight) + u';';
    // The list's order is the order of the rules in the sheet, where a later rule wins over an
    // earlier one of the same weight.
    return {
        {"body",
         "margin: 0; padding: 0; font-size: " + px(kBodyFontSize) + "; color: " + onSurface + "; " + lineHeight},
        {"div", "margin: 0; padding: 0; color: " + onSurface + ";"},
        {"span", "color: " + onSurface + ";"},
        {"a", "color: " + primary + "; text-decoration: underline; font-weight: 500;"},
        {".html-import-btn", "display: block; margin-top: 12px; margin-bottom: 12px; text-decoration: none;"},
        {".html-btn", "display: block; padding: 12px 20px 12px 20px; background-color: " + primary + "; color: "
                          + cssColor(s.onPrimary) + "; font-weight: 700; text-align: center; text-decoration: none;"},
        {".container", "padding: 0; margin: 0;"},
        {".custom-html-style", "margin: 0; padding: 0; width: auto;"},
        {".info-box", box + "margin-top: 12px; margin-bottom: 12px;"},
        {".oneclick-block",
         "padding: 16px; margin-top: 16px; margin-bottom: 16px; background-color: " + cssColor(s.primaryContainer, 0.35)
             + "; border: 1.5px solid " + cssColor(s.primary, 0.5) + "; text-align: center;"},
        {".faq-item", box + "margin-top: 10px; margin-bottom: 10px;"},
        {".faq-question", "font-weight: 700; font-size: 16px; margin-bottom: 8px; color: " + onSurface + ";"},
        {".faq-answer", "color: " + cssColor(s.onSurfaceVariant) + "; " + lineHeight},
        {".tutorial-image", "margin-top: 12px; margin-bottom: 12px; text-align: center;"},
        {".step-text", "margin-bottom: 12px;"},
        {".step-image", "margin-top: 12px; margin-bottom: 12px;"},
        {"p", "margin-top: 0; margin-bottom: 12px; " + lineHeight + " color: " + onSurface + ";"},
        // Not the link colour: bold words in the text colour do not pass for links.
        {"strong", "font-weight: 700; color: " + onSurface + ";"},
        {"b", "font-weight: 700; color: " + onSurface + ";"},
        {"h1", "font-size: " + px(fonts.headlineSmall.value_or(24))
                   + "; font-weight: 700; margin-top: 20px; margin-bottom: 12px; color: " + onSurface + ";"},
        {"h2", "font-size: " + px(fonts.titleLarge.value_or(20))
                   + "; font-weight: 700; margin-top: 18px; margin-bottom: 10px; color: " + onSurface + ";"},
        {"h3", "font-size: " + px(fonts.titleMedium.value_or(17))
                   + "; font-weight: 700; margin-top: 14px; margin-bottom: 8px; color: " + onSurface + ";"},
        {"h4", "font-size: " + px(fonts.titleSmall.value_or(15))
                   + "; font-weight: 700; margin-top: 12px; margin-bottom: 6px; color: " + onSurface + ";"},
        {"ul", "margin-top: 6px; margin-bottom: 6px;"},
        {"ol", "margin-top: 6px; margin-bottom: 6px;"},
        {"li", "margin-bottom: 8px; " + lineHeight},
        {"hr", "margin-top: 16px; margin-bottom: 16px; border-top: 1px solid " + cssColor(s.outline, 0.45) + ";"},
        {"table", "margin-top: 10px; margin-bottom: 10px; border: 1px solid " + cssColor(s.outline, 0.3)
                      + "; border-collapse: collapse;"},
        {"th", cell + "font-weight: 700; background-color: " + cssColor(s.primaryContainer, 0.35) + ";"},
        {"td", cell + "border: 1px solid " + cssColor(s.outline, 0.25) + ";"},
        {"code", "background-color: " + surfaceTint + "; font-size: 13px;"},
        {"pre", "padding: 10px; margin-top: 10px; margin-bottom: 10px; background-color: " + surfaceTint + ";"},
        {"blockquote", "margin-top: 10px; margin-bottom: 10px; padding-left: 10px; border-left: 3px solid "
                           + cssColor(s.primary, 0.6) + "; color: " + cssColor(s.onSurfaceVariant)
                           + "; font-style: italic;"},
        {"img", "margin-top: 10px; margin-bottom: 10px;"},
    };
}

namespace {

// Lays colour on surface at an opacity and returns an opaque result; the alpha of both inputs is
// ignored. For a channel with 255 below and 0 above at 0.35, 255 - 89.25 = 165.75 rounds to 166.
// The opacity must lie in 0..1, as a channel outside 0..255 would spill into its neighbour's bits.
material::Argb over(material::Argb surface, material::Argb colour, double opacity)
{
    const auto channel = [&](int shift) {
        const double top = (colour >> shift) & 0xFF;
        const double bottom = (surface >> shift) & 0xFF;
        return static_cast<material::Argb>(std::lround(bottom + (top - bottom) * opacity)) << shift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

// One cell as wide as the text, holding inner. The padding is also the cell's own style, as the sheet's rule for
// table cells would win over the attribute.
QString cellTable(const QString& inner, const QString& cellStyle, int padding, int margin, bool centred)
{
    // The last arg call fills %3, %4 and %5 in one pass. The inner HTML can hold percent-encoded
    // button labels such as "Get%20it", and a further arg call would take the "%20" for a place
    // marker. cellStyle comes after the padding in the style attribute, so a padding of its own
    // wins.
    return QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"%1\" style=\"margin-top: %2px; "
                          "margin-bottom: %2px; border-collapse: collapse;\"><tr><td%3 style=\"padding: %1px; %4\">%5"
                          "</td></tr></table>")
        .arg(padding)
        .arg(margin)
        .arg(centred ? QStringLiteral(" align=\"center\"") : QString(), cellStyle, inner);
}

// How one box class is drawn: padding and margin are in pixels, the margin standing above and
// below the table and the padding inside its cell.
struct BoxLook {
    QString cellStyle;
    int padding;
    int margin;
    bool centred;
};

// The div of each box class from at, its inner content and where it ends; none when the text has no such div.
struct FoundBox {
    // A negative start means that no box was found; end is one past the closing tag.
    qsizetype start = -1;
    qsizetype end = -1;
    QString inner;
    QString kind;
};

// Finds the next box div and its matching closing tag by counting div tags, since the first
// "</div>" may belong to an inner div. In `<div class="info-box">a<div>b</div>c</div>` the depth
// goes 1, 2, 1, 0, and the inner content is "a<div>b</div>c".
FoundBox findBox(const QString& html, qsizetype from)
{
    static const QRegularExpression open(
        QStringLiteral("<div\\b[^>]*\\bclass\\s*=\\s*\"[^\"]*\\b(info-box|faq-item|oneclick-block)\\b[^\"]*\"[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<(/?)div\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch start = open.match(html, from);
    if (!start.hasMatch()) {
        return {};
    }
    int depth = 1;
    auto it = tag.globalMatch(html, start.capturedEnd());
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        depth += m.captured(1).isEmpty() ? 1 : -1;
        if (depth == 0) {
            // Lower case, because the pattern ignores case while the map of looks in blockBoxes
            // has lower-case keys.
            return {start.capturedStart(), m.capturedEnd(),
                    html.mid(start.capturedEnd(), m.capturedStart() - start.capturedEnd()),
                    start.captured(1).toLower()};
        }
    }
    return {}; // never closed: left as it is
}

// The words of an HTML piece: tags left out, entities read, spacing folded.
QString plainLabel(const QString& html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // Each tag becomes a space, so "Get<br>it" reads as two words; simplified then folds the
    // surplus. The copy is needed because replace works in place.
    return QTextDocumentFragment::fromHtml(QString(html).replace(tag, QStringLiteral(" "))).toPlainText().simplified();
}

template <typename Replace>
QString replaceEach(const QString& text, const QRegularExpression& pattern, Replace replace)
{
    // Builds a new text from the gaps between matches and the callback's results. Matching runs on
    // the input, so what a callback returns is not searched again in the same call.
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last) + replace(m);
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

// The prefix that tells a button object from a picture address. The view tests it before it treats
// an image element as something to load.
constexpr const char* kButtonScheme = "korvel-button:";

} // namespace

RichHtmlStyles opaqueOn(const RichHtmlStyles& styles, material::Argb surface)
{
    // Eight digits are required, so plain "#RRGGBB" colours are left alone. On a white surface
    // "#80000000" has opacity 128/255 and becomes "#FF7F7F7F"; a colour already at full alpha
    // keeps its value.
    static const QRegularExpression translucent(QStringLiteral("#([0-9A-Fa-f]{2})([0-9A-Fa-f]{6})\\b"));
    RichHtmlStyles result;
    for (auto [selector, declarations] : styles) {
        QString out;
        qsizetype last = 0;
        auto it = translucent.globalMatch(declarations);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const double opacity = m.captured(1).toUInt(nullptr, 16) / 255.0;
            const material::Argb colour = m.captured(2).toUInt(nullptr, 16);
            out += declarations.mid(last, m.capturedStart() - last) + cssColor(over(surface, colour, opacity));
            last = m.capturedEnd();
        }
        result.append({selector, out + declarations.mid(last)});
    }
    return result;
}

QString buttonObjectName(const QString& label)
{
    // Percent encoding keeps quotes, spaces and ampersands of the label out of the src attribute
    // and yields plain ASCII, so the Latin-1 conversion loses nothing. "Get it" becomes
    // "korvel-button:Get%20it".
    return QLatin1String(kButtonScheme) + QString::fromLatin1(QUrl::toPercentEncoding(label));
}

std::optional<QString> buttonObjectLabel(const QString& name)
{
    // No value means an ordinary picture address; a button with an empty label still gives a
    // value, the empty string.
    if (!name.startsWith(QLatin1String(kButtonScheme))) {
        return std::nullopt;
    }
    return QUrl::fromPercentEncoding(name.mid(qsizetype(qstrlen(kButtonScheme))).toLatin1());
}

BannerLook oneClickLook(const material::Scheme& s)
{
    // The opacities repeat those of the .oneclick-block rule and have to change with them. Cell
    // and view both take the fill from here, and the view compares it for equality to find the
    // banner.
    return {over(s.surface, s.primaryContainer, 0.35), over(s.surface, s.primary, 0.5)};
}

QString blockBoxes(const QString& fragment, const material::Scheme& s)
{
    // Matches the markup that prepareHtmlForRendering writes for a linked button, down to the
    // single space before class.
    static const QRegularExpression linkButton(
        QStringLiteral("<a(\\s[^>]*?) class=\"html-import-btn\"><span class=\"html-btn\">([\\s\\S]*?)</span></a>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plainButton(QStringLiteral("<span class=\"html-btn\"[^>]*>([\\s\\S]*?)</span>"),
                                                QRegularExpression::CaseInsensitiveOption);
    // A linked button stands on a line of its own, as a block; a lone one stays in its line, centred on it.
    const auto linked = [](const QRegularExpressionMatch& m) {
        // One arg call fills both places, so a percent sequence in the link's address is not
        // mistaken for a place marker.
        return QStringLiteral("<div style=\"margin-top: 12px; margin-bottom: 12px;\"><a%1 style=\"text-decoration: "
                              "none;\"><img src=\"%2\"></a></div>")
            .arg(m.captured(1), buttonObjectName(plainLabel(m.captured(2))));
    };
    const auto plain = [](const QRegularExpressionMatch& m) {
        return QStringLiteral("<img src=\"%1\" style=\"vertical-align: middle;\">")
            .arg(buttonObjectName(plainLabel(m.captured(1))));
    };
    // Linked buttons first: the lone pattern also fits the span inside a link, and would take it
    // before the link got its own block.
    QString html = replaceEach(fragment, linkButton, linked);
    html = replaceEach(html, plainButton, plain);

    // The same colour and opacity as the sheet's box tint, blended already because inline styles
    // do not pass through opaqueOn.
    const QString tint = cssColor(over(s.surface, s.surfaceContainerHighest, 0.55));
    const QString leftRule = QStringLiteral("background-color: %1; border-style: none; border-left-style: solid; "
                                            "border-left-width: 4px; border-left-color: %2;")
                                 .arg(tint, cssColor(s.primary));
    // No border on the cell: the view draws the banner's edge with its rounded fill.
    const QString oneClick =
        QStringLiteral("background-color: %1; border-style: none;").arg(cssColor(oneClickLook(s).fill));
    // Every class name findBox can capture needs an entry here. The paddings and margins repeat
    // those of the class rules in the sheet.
    const QMap<QString, BoxLook> looks{{QStringLiteral("info-box"), {leftRule, 14, 12, false}},
                                       {QStringLiteral("faq-item"), {leftRule, 14, 10, false}},
                                       {QStringLiteral("oneclick-block"), {oneClick, 16, 16, true}}};
    // The browser takes no padding on a block: a code block stands in a cell of its tint that gives the padding and
    // the margins, and keeps none of its own inside it.
    static const QRegularExpression codeBlock(QStringLiteral("<pre\\b([^>]*)>([\\s\\S]*?)</pre>"),
                                              QRegularExpression::CaseInsensitiveOption);
    html = replaceEach(html, codeBlock, [&tint](const QRegularExpressionMatch& m) {
        // The zero margins are added just to a code block without a style of its own, so the
        // element does not get a second style attribute.
        const QString attributes = m.captured(1).contains(QStringLiteral("style"), Qt::CaseInsensitive)
                                       ? m.captured(1)
                                       : m.captured(1) + QStringLiteral(" style=\"margin-top: 0; margin-bottom: 0;\"");
        return cellTable(QStringLiteral("<pre%1>%2</pre>").arg(attributes, m.captured(2)),
                         QStringLiteral("background-color: %1;").arg(tint), 10, 10, false);
    });

    // Nor a border on a block: a quotation stands in a cell whose left edge carries its bar, in its own colour and
    // slant (the rule for paragraphs would give them the text colour).
    static const QRegularExpression quote(QStringLiteral("<blockquote\\b[^>]*>([\\s\\S]*?)</blockquote>"),
                                          QRegularExpression::CaseInsensitiveOption);
    // White space or ">" must follow the "p", so "<pre>" is not matched. Attributes a paragraph
    // had are replaced by the quotation's style.
    static const QRegularExpression paragraph(QStringLiteral("<p(\\s[^>]*)?>"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString quoteText = cssColor(s.onSurfaceVariant);
    const QString quoteCell = QStringLiteral("border-style: none; border-left-style: solid; border-left-width: 3px; "
                                             "border-left-color: %1; padding: 2px 0px 2px 10px; color: %2; "
                                             "font-style: italic;")
                                  .arg(cssColor(over(s.surface, s.primary, 0.6)), quoteText);
    html = replaceEach(html, quote, [&](const QRegularExpressionMatch& m) {
        QString inner = m.captured(1).trimmed();
        inner.replace(paragraph, QStringLiteral("<p style=\"color: %1; margin-bottom: 0;\">").arg(quoteText));
        // Zero padding for the table, as quoteCell sets its own later in the cell's style, where
        // it wins.
        return cellTable(inner, quoteCell, 0, 10, false);
    });

    qsizetype from = 0;
    while (true) {
        const FoundBox box = findBox(html, from);
        if (box.start < 0) {
            return html;
        }
        // Reading from a const map returns a copy, whose life this reference extends to the end of
        // the round.
        const BoxLook& look = looks[box.kind];
        // Boxes inside boxes are found on the next rounds, in the inner text that now follows.
        const QString table = cellTable(box.inner, look.cellStyle, look.padding, look.margin, look.centred);
        html.replace(box.start, box.end - box.start, table);
        // The new text at box.start is a table tag, so the search goes on just inside it. Each
        // round takes one box div away and adds none, so the loop comes to an end.
        from = box.start + 1;
    }
}

QString richHtmlStyleSheet(const RichHtmlStyles& styles)
{
    QString sheet;
    for (const auto& [selector, declarations] : styles) {
        // Each pair becomes one line such as "hr { ... }", in list order.
        sheet += selector + QStringLiteral(" { ") + declarations + QStringLiteral(" }\n");
    }
    return sheet;
}

} // namespace korvel::richtext
