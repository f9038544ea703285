/*
 * Decides by scheme and content whether a link may leave the application, and passes it on only
 * after that test.
 */
#include "richtext/link_gate.h"

#include "util/common_print.h"

#include <QDesktopServices>

namespace korvel::richtext {

bool isOpenableLink(const QUrl& url, LinkSchemes schemes)
{
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return !url.host().isEmpty();
    }
    // In a mail link the address is the path, so a bare "mailto:" is refused.
    return schemes == LinkSchemes::webAndMail && scheme == QLatin1String("mailto") && !url.path().isEmpty();
}

bool openExternalLink(const QUrl& url, LinkSchemes schemes, const std::function<bool(const QUrl&)>& opener)
{
    if (!isOpenableLink(url, schemes)) {
        // The address itself may carry secrets; its scheme tells enough.
        CommonPrint::log(QStringLiteral("refused to open a link with scheme \"%1\"").arg(url.scheme()),
                         LogLevel::warning);
        return false;
    }
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

} // namespace korvel::richtext
