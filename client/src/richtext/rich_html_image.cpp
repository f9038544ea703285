/*
 * Cleans an image address, builds the request headers for it, and works out the decode width and
 * cache key under which the view asks for the picture; each function depends on its arguments
 * alone.
 */
#include "richtext/rich_html_image.h"

#include <algorithm>
#include <cmath>

namespace korvel::richtext {

QString normalizeRichHtmlImageUrl(const QString& src)
{
    QString url = src.trimmed();
    if (url.isEmpty()) {
        return url;
    }
    if (url.startsWith(QLatin1String("//"))) {
        url.prepend(QLatin1String("https:"));
    }
    url.replace(QLatin1String("&amp;"), QLatin1String("&"));
    url.replace(QLatin1String("&#47;"), QLatin1String("/"));
    url.replace(QLatin1String("&quot;"), QLatin1String("\""));
    return url;
}

panel::HttpHeaders httpHeadersForRichHtmlImage(const QUrl& url, const QString& userAgent)
{
    panel::HttpHeaders headers{
        {"User-Agent", userAgent.toUtf8()},
        {"Accept", "image/avif,image/webp,image/apng,image/*,*/*;q=0.8"},
    };
    if (!url.scheme().isEmpty() && !url.host().isEmpty()) {
        headers.set("Referer", (url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char('/')).toUtf8());
    }
    return headers;
}

int imageDecodeWidth(double width, double devicePixelRatio)
{
    const double w = std::round(width * devicePixelRatio);
    // Converting an infinite or NaN value to int is undefined, so it is settled before the cast:
    // positive infinity gives the maximum, NaN and negative infinity give 1.
    if (!std::isfinite(w)) {
        return w > 0 ? kMaxImageDecodeWidth : 1;
    }
    return static_cast<int>(std::clamp(w, 1.0, double(kMaxImageDecodeWidth)));
}

QString imageCacheKey(const QString& url, int retry, int decodeWidth)
{
    // A raised retry counter or another width makes a new key, so "u#0@800" and "u#1@800" are
    // separate loads.
    return url + QLatin1Char('#') + QString::number(retry) + QLatin1Char('@') + QString::number(decodeWidth);
}

} // namespace korvel::richtext
