// The in-app payment page in a real web view over a stand-in payment site on loopback: every navigation keeps to
// the rule of the first address, not only the first one.

#include "webview/payment_web_view_page.h"

#include "http_server/http_server.h"
#include "support/event_wait.h"
#include "support/message_capture.h"

#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace korvel::commerce {
namespace {

constexpr int kWebLimitMs = 30'000;

TEST(PaymentWebViewPage, NavigationsThatLeaveTheWebAreRefused)
{
    // The lines the client logs, the refusals among them.
    const testing::MessageCapture log;
    standin::HttpServer site;
    site.handle(QStringLiteral("/pay"), [](const standin::HttpRequest&) {
        return standin::HttpReply::text("<!DOCTYPE html><html><body><p>pay</p></body></html>", 200, "text/html");
    });
    const QUrl first(site.url(QStringLiteral("/pay")));
    webview::PaymentWebViewPage page(PaymentWebViewArgs{first, {}}, {});
    page.resize(420, 640);
    page.show();
    bool loaded = false;
    QObject::connect(page.view(), &QWebEngineView::loadFinished, &page, [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(testing::waitUntil([&] { return loaded; }, kWebLimitMs));

    // A page the provider's script makes in the page: neither http nor https.
    page.view()->page()->runJavaScript(QStringLiteral(
        "location.href = URL.createObjectURL(new Blob(['<p>elsewhere</p>'], { type: 'text/html' })); true"));
    ASSERT_TRUE(testing::waitUntil(
        [&] { return log.lineWith(QStringLiteral("navigation to a blob address was refused")).has_value(); },
        kWebLimitMs));
    EXPECT_EQ(page.view()->url(), first);
    EXPECT_EQ(page.view()->history()->count(), 1);
}

} // namespace
} // namespace korvel::commerce
