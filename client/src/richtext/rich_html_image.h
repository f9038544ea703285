#pragma once

// How one image of a rich text is addressed, asked for and sized.

#include "panel/http_types.h"

#include <QString>
#include <QUrl>

namespace korvel::richtext {

inline constexpr int kMaxImageDecodeWidth = 4096;
inline constexpr double kImageLoadingHeight = 140;
inline constexpr int kImageFadeMs = 200;

// Trimmed; "//host/..." gets "https:" in front; then "&amp;", "&#47;" and "&quot;" are decoded, in that order.
QString normalizeRichHtmlImageUrl(const QString& src);
// User-Agent (the given browser agent), Accept, and Referer (scheme://host/) when the address has both.
panel::HttpHeaders httpHeadersForRichHtmlImage(const QUrl& url, const QString& userAgent);
// width x device pixel ratio, rounded, clamped to 1..4096.
int imageDecodeWidth(double width, double devicePixelRatio);
// The cache identity of one load: the address, "#" and the retry counter, then the decode width.
QString imageCacheKey(const QString& url, int retry, int decodeWidth);

} // namespace korvel::richtext
