/*
 * Checks the page that carries the Turnstile widget and the two views that show it, one inline and
 * one as a dialog. The first tests call the page builder and the token reader directly. The later
 * ones load the page in a web view and pass in their own script address, so no captcha service is
 * needed. There a served script finds the widget element, calls the callback named in it with a
 * token made from the site key, and the token comes out through the inline view's handler or as
 * the dialog's result.
 */
#include "pages/account/turnstile.h"
#include "webview/turnstile_view.h"

#include "http_server/http_server.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QVariant>

namespace korvel::account {
namespace {

TEST(Turnstile, PageCarriesTheTrimmedKeyInsideItsAttribute)
{
    const QString page = tessivTurnstileHtml(QStringLiteral("  0x4AAA  "));
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
    EXPECT_TRUE(page.contains(QStringLiteral("data-sitekey=\"0x4AAA\"")));
    // This attribute is how the script learns which function to call; the name must match the one
    // the page defines.
    EXPECT_TRUE(page.contains(QStringLiteral("data-callback=\"onTsOk\"")));
    EXPECT_TRUE(page.contains(QString::fromLatin1(kTurnstileScriptUrl)));
    EXPECT_TRUE(
        page.contains(QStringLiteral("body{margin:0;padding:8px;font-family:system-ui;background:transparent;}")));
    // The page hands the token to the application under the name cfToken, so both sides have to
    // use the same name.
    EXPECT_TRUE(page.contains(QStringLiteral("callHandler('cfToken', token)")));
}

TEST(Turnstile, AHostileKeyCannotLeaveTheAttribute)
{
    const QString page = tessivTurnstileHtml(QStringLiteral("k\"><script>alert(1)</script>&'"));
    // Every character that could end the attribute or open a tag becomes an entity: the quotes,
    // both angle brackets, the ampersand and the apostrophe.
    EXPECT_TRUE(
        page.contains(QStringLiteral("data-sitekey=\"k&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;&#39;\"")));
    // The page has two script tags of its own; a third would mean that the key's markup got
    // through.
    EXPECT_EQ(page.count(QStringLiteral("<script")), 2);
}

TEST(Turnstile, OnlyANonEmptyFirstArgumentIsAToken)
{
    EXPECT_FALSE(turnstileTokenFromArguments({}));
    EXPECT_FALSE(turnstileTokenFromArguments({QVariant()}));
    // A null from the page can arrive as a valid variant that holds a null pointer, which differs
    // from the invalid variant above. Neither counts as a token.
    EXPECT_FALSE(turnstileTokenFromArguments({QVariant::fromValue(nullptr)}));
    EXPECT_FALSE(turnstileTokenFromArguments({QString()}));
    EXPECT_EQ(turnstileTokenFromArguments({QStringLiteral("tok"), QStringLiteral("extra")}), QStringLiteral("tok"));
}

TEST(Turnstile, ABlankKeyAnswersNoneWithoutADialog)
{
    // The key is blank once trimmed, so the task ends at once with no token, even without a parent
    // widget.
    EXPECT_FALSE(testing::awaitTask(showTessivTurnstileDialog(nullptr, QStringLiteral("   "))));
    webview::TessivTurnstileInline inlineView(QStringLiteral(" "), [](const QString&) {});
    EXPECT_EQ(inlineView.view(), nullptr);
}

// Stands in for the captcha service's script: once the page's callback exists, it calls it with a token made from
// the site key, as the real challenge does after it is solved.
QByteArray standInScript()
{
    // The script may run before the page has its element and callback, so it looks again every 20
    // milliseconds. The return after the timer keeps it from calling a function that is not there
    // yet.
    return QByteArrayLiteral(R"JS(
(function issue() {
  var box = document.querySelector('.cf-turnstile');
  var name = box && box.getAttribute('data-callback');
  if (!box || typeof window[name] !== 'function') { setTimeout(issue, 20); return; }
  window[name]('token-' + box.getAttribute('data-sitekey'));
})();
)JS");
}

// Thirty seconds, for waits in which a web page must load and run its script.
constexpr int kWebLimitMs = 30'000;

TEST(Turnstile, TheInlineViewPassesTheStandInTokenOn)
{
    standin::HttpServer server;
    server.handle(QStringLiteral("/api.js"), [](const standin::HttpRequest&) {
        return standin::HttpReply::text(standInScript(), 200, "application/javascript");
    });
    // Declared before the view, whose handler writes into it by reference, so the list is still
    // there as long as the view is.
    QStringList tokens;
    webview::TessivTurnstileInline view(
        QStringLiteral(" site-1 "), [&](const QString& token) { tokens << token; }, nullptr,
        server.url(QStringLiteral("/api.js")));
    view.resize(320, kTurnstileInlineHeight);
    view.show();
    EXPECT_EQ(view.height(), kTurnstileInlineHeight);
    ASSERT_TRUE(testing::waitUntil([&] { return !tokens.isEmpty(); }, kWebLimitMs));
    // The spaces around " site-1 " are gone, and the list holds exactly one token.
    EXPECT_EQ(tokens, QStringList{"token-site-1"});
}

TEST(Turnstile, TheDialogClosesWithTheFirstToken)
{
    standin::HttpServer server;
    server.handle(QStringLiteral("/api.js"), [](const standin::HttpRequest&) {
        return standin::HttpReply::text(standInScript(), 200, "application/javascript");
    });
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    const std::optional<QString> token = testing::awaitTask(
        showTessivTurnstileDialog(&parent, QStringLiteral("k2"), server.url(QStringLiteral("/api.js"))), kWebLimitMs);
    EXPECT_EQ(token, QStringLiteral("token-k2"));
}

TEST(Turnstile, CancelAnswersNone)
{
    QWidget parent;
    parent.show();
    // A script address nobody serves: no token ever comes.
    auto pending = testing::start(
        showTessivTurnstileDialog(&parent, QStringLiteral("k3"), QStringLiteral("http://127.0.0.1:9/none.js")));
    // The dialog is created inside the task, so the test has to look for it among the parent's
    // children until it is visible.
    webview::TessivTurnstileDialog* dialog = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        dialog = parent.findChild<webview::TessivTurnstileDialog*>();
        return dialog && dialog->isVisible();
    }));
    EXPECT_FALSE(dialog->token());
    dialog->cancelButton()->click();
    ASSERT_TRUE(testing::waitUntil([&] { return pending->done; }));
    // The stored value is an optional within an optional. If the task had left no result, the
    // fallback "x" would make this fail, so it passes just when the task finished with an empty
    // token.
    EXPECT_FALSE(pending->value.value_or(std::optional<QString>(QStringLiteral("x"))));
}

} // namespace
} // namespace korvel::account
