#include "richtext/rich_html_styles.h"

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
    const QString box =
        QStringLiteral("padding: 14px; background-color: %1; border-left: 4px solid %2; ").arg(surfaceTint, primary);
    const auto px = [](double v) { return QString::number(v) + QStringLiteral("px"); };
    const QString cell = QStringLiteral("padding: 6px 8px 6px 8px; ");
    return {
        {"body", "margin: 0; padding: 0; font-size: 14px; color: " + onSurface + "; line-height: 165%;"},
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
        {".faq-answer", "color: " + cssColor(s.onSurfaceVariant) + "; line-height: 165%;"},
        {".tutorial-image", "margin-top: 12px; margin-bottom: 12px; text-align: center;"},
        {".step-text", "margin-bottom: 12px;"},
        {".step-image", "margin-top: 12px; margin-bottom: 12px;"},
        {"p", "margin-top: 0; margin-bottom: 12px; line-height: 165%; color: " + onSurface + ";"},
        {"strong", "font-weight: 700; color: " + primary + ";"},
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
        {"li", "margin-bottom: 8px; line-height: 165%;"},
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

QString richHtmlStyleSheet(const RichHtmlStyles& styles)
{
    QString sheet;
    for (const auto& [selector, declarations] : styles) {
        sheet += selector + QStringLiteral(" { ") + declarations + QStringLiteral(" }\n");
    }
    return sheet;
}

} // namespace korvel::richtext
