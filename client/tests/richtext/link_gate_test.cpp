/*
 * Checks which URLs openExternalLink hands to its opener under two sets of schemes. The opener
 * given here records the URL and reports success, so nothing is really opened and a refused URL
 * shows up as a missing entry.
 */
#include "richtext/link_gate.h"

#include <gtest/gtest.h>

namespace korvel::richtext {
namespace {

TEST(LinkGate, OpensOnlyWebLinksAndMailWhereAsked)
{
    const struct {
        const char* url;
        bool web;
        bool mail;
    } cases[] = {
        {"https://example.com/plan?id=1", true, true},
        {"HTTP://example.com", true, true},
        {"mailto:support@example.com", false, true},
        {"javascript:alert(1)", false, false},
        {"file:///etc/passwd", false, false},
        {"ms-settings:network", false, false},
        {"korvel://import?url=x", false, false},
        {"/relative/path", false, false},
        {"https://", false, false},
        {"mailto:", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromUtf8(c.url));
        QList<QUrl> opened;
        const auto opener = [&](const QUrl& u) {
            opened << u;
            return true;
        };
        EXPECT_EQ(openExternalLink(url, LinkSchemes::web, opener), c.web);
        EXPECT_EQ(openExternalLink(url, LinkSchemes::webAndMail, opener), c.mail);
        // Both calls share one list: an accepted web link is in it twice, the mail address once, a
        // refused URL not at all.
        EXPECT_EQ(opened.size(), int(c.web) + int(c.mail));
    }
}

} // namespace
} // namespace korvel::richtext
