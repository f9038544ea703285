// The panel's long texts (notices, knowledge articles, plan descriptions) prepared for the rich-text view. No
// script element may come out of any path.

#include "fuzz_support.h"

#include "richtext/rich_html.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QRegularExpression script(QStringLiteral("<script\\b"), QRegularExpression::CaseInsensitiveOption);
    const QString text = korvel::fuzz::text(data, size);
    const QString html = korvel::richtext::resolveRichHtmlData(text);
    KORVEL_FUZZ_CHECK(!html.contains(script));
    const QString cleaned = korvel::richtext::prepareHtmlForRendering(text);
    KORVEL_FUZZ_CHECK(!cleaned.contains(script));
    return 0;
}
