// The chat pages against stand-in chat pages served on loopback: the same bridge calls, storage snapshots and
// messages the real chat services' pages exercise. The services' own scripts are not part of these tests.

#include "async/clock.h"
#include "base/errors.h"
#include "http_server/http_server.h"
#include "l10n/app_localizations.h"
#include "webview/chat_web_page.h"
#include "webview/chatwoot_chat_page.h"
#include "webview/crisp_chat_page.h"
#include "pages/support/customer_service_view.h"
#include "pages/support/customer_service_web_view.h"
#include "webview/salesmartly_chat_page.h"
#include "support/event_wait.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace korvel::support {
namespace {

// A ceiling in milliseconds for waits that depend on the web engine, such as a page load, a
// script's answer or a snapshot reaching the store. It has nothing to do with ManualClock: moving
// that clock does not use up this limit.
constexpr int kWebLimitMs = 30'000;

// The encrypted preference entries as the pages see them: an empty value removes the entry.
struct SecureStore {
    QHash<QString, QString> entries;
    int writes = 0;
};

// Builds the environment the pages run in, with an in-memory store in place of the encrypted one
// and fixed texts in place of the system's. The clock is held by address, so it must outlive
// whatever uses the returned value; the store is shared, so the test and the callbacks see the
// same entries.
ChatEnv testEnv(Clock& clock, const std::shared_ptr<SecureStore>& store, const QString& home)
{
    ChatEnv env;
    env.clock = &clock;
    // The key is taken by value because a coroutine copies its parameters into its own frame. The
    // captured store is not copied there: it is reached through the lambda object, which therefore
    // has to live as long as the task runs.
    env.readSecure = [store](QString key) -> QCoro::Task<std::optional<QString>> {
        if (!store->entries.contains(key)) {
            // A missing entry is nullopt, not an empty string, so a page can tell "nothing saved"
            // from a saved value.
            co_return std::nullopt;
        }
        co_return store->entries.value(key);
    };
    env.writeSecure = [store](QString key, QString value) -> QCoro::Task<bool> {
        // Raised before the value is looked at, so a removal counts as a write too.
        ++store->writes;
        // Writing "a" and then "" under one key leaves no entry: contains(key) turns false and the
        // next read gives nullopt.
        if (value.isEmpty()) {
            store->entries.remove(key);
        } else {
            store->entries.insert(key, value);
        }
        co_return true;
    };
    env.homeDir = home;
    env.localeName = [] { return QStringLiteral("en"); };
    env.currencySymbol = [] { return QStringLiteral("$"); };
    env.appVersion = QStringLiteral("9.9.9");
    // Claims success without opening anything, so no test starts a real browser; a test that cares
    // about the address replaces this callback.
    env.openUrl = [](const QUrl&) { return true; };
    return env;
}

// Makes the asynchronous runJavaScript look like a plain call: the callback fills the result while
// waitUntil keeps waiting for it. The value is that of the script's last expression, which is why
// scripts that only act end in "true". If no answer comes within the limit, an empty QVariant is
// returned, the same as for a script that yields nothing.
QVariant runInPage(QWebEnginePage* page, const QString& script)
{
    bool done = false;
    QVariant result;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    testing::waitUntil([&] { return done; }, kWebLimitMs);
    return result;
}

// A missing entry or text that is not JSON gives an empty object rather than an error, so callers
// can poll for a nested key before the first snapshot has been written.
QJsonObject storedObject(const SecureStore& store, const QString& key)
{
    return QJsonDocument::fromJson(store.entries.value(key).toUtf8()).object();
}

class ChatPagesTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no page is started with an empty
    // home folder.
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    // Time stands still until a test calls advance(), which lets the retry tests step through
    // pauses of seconds without waiting for them. The pages are locals of the test bodies, so they
    // are gone before these members are destroyed.
    ManualClock clock;
    std::shared_ptr<SecureStore> store = std::make_shared<SecureStore>();
    QTemporaryDir home;
    standin::HttpServer server;
};

// A SaleSmartly stand-in: the chat keeps one entry of its own and one that is not its business.
const QByteArray kSalesPage = R"(<!DOCTYPE html><html><body><p>chat</p>
<script>
localStorage.setItem('sales_visitor', 'v-1');
localStorage.setItem('other_thing', 'x');
</script></body></html>)";

// Follows one chat through its whole life: a seeded snapshot is read, its own entries are put into
// the page, the page's storage is harvested back into the store, and closing harvests it once
// more. The filter is checked in both directions, with "foreign" on the way in and "other_thing"
// on the way out.
TEST_F(ChatPagesTest, SalesmartlyLoadsSavesAndRestoresTheChatStorage)
{
    server.handle(QStringLiteral("/chat"),
                  [](const standin::HttpRequest&) { return standin::HttpReply::text(kSalesPage, 200, "text/html"); });
    const QUrl address(server.url(QStringLiteral("/chat")));
    // Must be built from the same address and the same missing user as the page below; with any
    // other key the page would not find the seeded snapshot and the waits would look at the wrong
    // entry.
    const QString key = buildCustomerServiceCacheKey(address.toString(), std::nullopt);
    store->entries.insert(key, QStringLiteral(R"({"localStorage":{"salesmartly_saved":"s-9","foreign":"no"}})"));
    {
        webview::SalesmartlyCustomerServicePage page(testEnv(clock, store, home.path()), address, std::nullopt, false);
        page.resize(420, 640);
        page.show();
        // The chat is created some time after the page is shown, so the pointer is polled before
        // it is used.
        ASSERT_TRUE(testing::waitUntil([&] { return page.chat() != nullptr; }, kWebLimitMs));
        webview::SalesmartlyChat* chat = page.chat();
        ASSERT_TRUE(
            testing::waitUntil([&] { return chat->state().phase() == ChatLoadState::Phase::loaded; }, kWebLimitMs));
        // The page's first snapshot reaches the store with only the chat's own entries.
        ASSERT_TRUE(testing::waitUntil(
            [&] { return storedObject(*store, key).value("localStorage").toObject().contains("sales_visitor"); },
            kWebLimitMs));
        // "sales_visitor" is not in the seeded text, only in the page's script. Once it shows up,
        // the entry is known to have been rewritten from the page, and the checks below no longer
        // look at the seed.
        const QJsonObject local = storedObject(*store, key).value("localStorage").toObject();
        EXPECT_FALSE(local.contains("other_thing"));
        // The page's script never sets this entry, so it made the full round trip: from the seed
        // into the page's localStorage and from there into the new snapshot.
        EXPECT_EQ(local.value("salesmartly_saved").toString(), QStringLiteral("s-9"));
        EXPECT_FALSE(storedObject(*store, key).contains("crispTokenId"));
        EXPECT_TRUE(storedObject(*store, key).value("updatedAt").isDouble());
        // Only the saved entry of the chat came back; the foreign one stayed out.
        EXPECT_EQ(runInPage(chat->page(), QStringLiteral("localStorage.getItem('foreign')")), QVariant());
        // The flag shows that the upload patch ran in this page.
        EXPECT_EQ(runInPage(chat->page(), QStringLiteral("window._salesmartlyXhrPatched === true")), QVariant(true));

        // The chat changes its storage; closing keeps a fresh snapshot.
        runInPage(chat->page(), QStringLiteral("localStorage.setItem('sales_last', 'late'); true"));
        // Without this removal the wait below would be satisfied at once by the earlier snapshot.
        // With the entry gone, its return proves a write that came after this point.
        store->entries.remove(key);
        page.chat()->close();
        ASSERT_TRUE(testing::waitUntil([&] { return store->entries.contains(key); }, kWebLimitMs));
        EXPECT_EQ(storedObject(*store, key).value("localStorage").toObject().value("sales_last").toString(),
                  QStringLiteral("late"));
    }
}

// What the chat page hands the client is kept only up to a bound, and what its script logs is masked like the
// client's own log lines.
TEST_F(ChatPagesTest, PageDataIsBoundedAndConsoleLinesMasked)
{
    // Created before the chat, so that lines logged while the page loads are captured as well.
    const testing::MessageCapture log;
    server.handle(QStringLiteral("/chat"),
                  [](const standin::HttpRequest&) { return standin::HttpReply::text(kSalesPage, 200, "text/html"); });
    const QUrl address(server.url(QStringLiteral("/chat")));
    const QString key = buildCustomerServiceCacheKey(address.toString(), std::nullopt);
    // The chat is built directly, without the page around it that looks up the saved snapshot, so
    // the key is handed in and there is no saved state to restore.
    webview::SalesmartlyChat chat(testEnv(clock, store, home.path()), address, key, std::nullopt);
    chat.resize(420, 640);
    chat.show();
    ASSERT_TRUE(testing::waitUntil([&] { return chat.state().phase() == ChatLoadState::Phase::loaded; }, kWebLimitMs));
    // The log line carries the same token twice, once as a query parameter and once as a path
    // segment, and only the first address has a scheme. The stored value is 300 * 1024 = 307200
    // characters long under a key that starts with "sales", so it would pass the name filter and
    // only its size can keep it out.
    runInPage(chat.page(), QStringLiteral(R"JS(
console.log('chat fetch https://sub.example.com/api?token=Tk93xQ2b from sub.example.com/s/Tk93xQ2b');
window.korvelBridge.callHandler('persistChatState', { localStorage: { sales_big: 'x'.repeat(300 * 1024) } })
  .then(function () { window.__sent = true; });
true)JS"));
    // The flag is set in the promise's then(), so it means the client has answered the call.
    // Checking the store earlier would pass merely because nothing had arrived yet.
    ASSERT_TRUE(testing::waitUntil(
        [&] { return runInPage(chat.page(), QStringLiteral("window.__sent === true")).toBool(); }, kWebLimitMs));
    // Only the oversized entry must be absent. The store may well hold a snapshot under this key,
    // taken from the page when it loaded.
    EXPECT_FALSE(store->entries.value(key).contains(QStringLiteral("sales_big"))) << "page data of any size kept";
    ASSERT_TRUE(
        testing::waitUntil([&] { return log.lineWith(QStringLiteral("chat fetch")).has_value(); }, kWebLimitMs));
    const QString line = *log.lineWith(QStringLiteral("chat fetch"));
    // Both checks look for a part of the text: the token must be gone from either position, and
    // "example.com" also covers the longer host "sub.example.com".
    EXPECT_FALSE(line.contains(QStringLiteral("Tk93xQ2b"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("example.com"))) << line.toStdString();
}

// Lets the automatic retries run by moving the clock; the retry button is only read, never
// clicked. In each round the error view is fetched anew and checked in full, and after the last
// pause the count must still be 3 with no button left.
TEST_F(ChatPagesTest, SalesmartlyRetriesThreeTimesThenKeepsTheErrorWithoutButton)
{
    // Nothing listens here: every load fails at once.
    const QUrl address(QStringLiteral("http://127.0.0.1:9/chat"));
    webview::SalesmartlyChat chat(testEnv(clock, store, home.path()), address, QStringLiteral("k"), std::nullopt);
    chat.resize(400, 500);
    chat.show();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        // Both conditions are needed. The error phase alone may still be that of the previous
        // round, and the count alone does not say that the error view is up.
        ASSERT_TRUE(testing::waitUntil(
            [&] { return chat.state().phase() == ChatLoadState::Phase::error && chat.state().retryCount() == attempt; },
            kWebLimitMs));
        // In the error phase the web view has been dropped and the error view is what the person
        // sees.
        EXPECT_EQ(chat.view(), nullptr);
        EXPECT_TRUE(chat.state().errorText().startsWith(QStringLiteral("Loading error (")));
        // A sentence for the person; the engine's words wait behind a button.
        const support::ChatErrorView* error = chat.errorView();
        ASSERT_NE(error, nullptr);
        QLabel* sentence = error->textLabel();
        QLabel* detail = error->detailLabel();
        QPushButton* toggle = error->detailToggle();
        ASSERT_NE(sentence, nullptr);
        ASSERT_NE(detail, nullptr);
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(sentence->text(), l10n::texts().chatCouldNotOpen());
        // isHidden() reads the label's own hidden flag, not whether it is on screen, so the check
        // does not depend on the window really being visible.
        EXPECT_TRUE(detail->isHidden());
        toggle->click();
        EXPECT_FALSE(detail->isHidden());
        EXPECT_EQ(toggle->text(), l10n::texts().hideErrorDetails());
        // The hidden label repeats the state's full text, the one starting with "Loading error (",
        // while the sentence above stays the same for every failure.
        EXPECT_EQ(detail->text(), chat.state().errorText());
        QPushButton* retry = error->retryButton();
        if (attempt < 3) {
            ASSERT_NE(retry, nullptr);
            // The label names the try that comes next: "Retry (2/3)" after the first failure and
            // "Retry (3/3)" after the second. For the third round nothing is asserted here; the
            // check after the loop covers it.
            EXPECT_EQ(retry->text(), QStringLiteral("Retry (%1/3)").arg(attempt + 1));
        }
        // The pauses grow with the count: 2000, 4000 and 6000 ms. A shorter step would leave the
        // retry pending, and the next round would wait for a count that never comes.
        clock.advance(2'000 * attempt);
    }
    ASSERT_TRUE(testing::waitUntil(
        [&] { return chat.state().phase() == ChatLoadState::Phase::error && chat.view() == nullptr; }, kWebLimitMs));
    // Gives a further retry time to show itself; read at once, the count could be 3 just because
    // pending events had not run yet.
    testing::settle(200);
    EXPECT_EQ(chat.state().retryCount(), 3);
    ASSERT_NE(chat.errorView(), nullptr);
    EXPECT_EQ(chat.errorView()->retryButton(), nullptr);
}

// A Crisp stand-in: the loader records what the page queued and the chat keeps a token of its own.
const QByteArray kCrispEmbed = R"(<!DOCTYPE html><html><body><div id="chat"></div></body></html>)";
// The queue starts empty and takes nothing over from an earlier $crisp, so the commands a test
// finds were pushed after this script ran. It is kept as JSON text, in which a callback inside an
// array becomes null. The last line gives way to a token that is already set, so "token-new"
// appears only when none was restored in time.
const QByteArray kCrispLoader = R"(
var queued = [];
window.$crisp = { push: function (command) { queued.push(command); window.__queued = JSON.stringify(queued); } };
localStorage.setItem('crisp-client/session', 'session-1');
window.CRISP_TOKEN_ID = window.CRISP_TOKEN_ID || 'token-new';
)";

// Covers the way in and the way out: the saved token and sessionStorage reach the page, the queued
// commands name the user, and the new snapshot goes back into the store under the same key. Last,
// the page asks the bridge for the user data itself.
TEST_F(ChatPagesTest, CrispNamesTheUserAndKeepsItsState)
{
    server.handle(QStringLiteral("/chat/embed/"),
                  [](const standin::HttpRequest&) { return standin::HttpReply::text(kCrispEmbed, 200, "text/html"); });
    server.handle(QStringLiteral("/l.js"), [](const standin::HttpRequest&) {
        return standin::HttpReply::text(kCrispLoader, 200, "application/javascript");
    });
    ChatEnv env = testEnv(clock, store, home.path());
    // Both the embedding page and the loader script come from the loopback server, so the test
    // reaches no outside service.
    env.crispEmbedUrl = QUrl(server.url(QStringLiteral("/chat/embed/")));
    env.crispLoaderUrl = QUrl(server.url(QStringLiteral("/l.js")));
    // The apostrophe is deliberate: the address ends up inside generated scripts, and one written
    // into a single-quoted literal without escaping would end it after the "o".
    const QString email = QStringLiteral("o'neil@x.io");
    const QString key = crispChatCacheKey(QStringLiteral("site-1"), email);
    // The seed has no localStorage part, so the later wait for "crisp-client/session" can only be
    // met by a snapshot taken from the page.
    store->entries.insert(key, QStringLiteral(R"({"crispTokenId":"token-old","sessionStorage":{"crisp_s":"kept"}})"));
    int loaded = 0;
    // The address is passed twice because it serves as both the email and the name shown in the
    // chat.
    webview::ChatWidget chat(env, email, email, QStringLiteral("site-1"),
                             crispSessionData(env.appVersion, std::nullopt), [&] { ++loaded; });
    chat.resize(420, 640);
    chat.show();
    ASSERT_TRUE(testing::waitUntil([&] { return chat.state().phase() == ChatLoadState::Phase::loaded; }, kWebLimitMs));
    // At least one report is required, not exactly one; the test does not fix how often a load is
    // announced.
    EXPECT_GE(loaded, 1);
    const QJsonArray queued =
        QJsonDocument::fromJson(runInPage(chat.page(), QStringLiteral("window.__queued")).toString().toUtf8()).array();
    ASSERT_EQ(queued.size(), 4);
    // Each command is an array with its name at index 1 and its argument list at index 2, so
    // [2][0] is the first argument.
    EXPECT_EQ(queued[0].toArray()[1].toString(), QStringLiteral("user:email"));
    EXPECT_EQ(queued[0].toArray()[2].toArray()[0].toString(), email);
    EXPECT_EQ(queued[1].toArray()[1].toString(), QStringLiteral("user:nickname"));
    EXPECT_EQ(queued[2].toArray()[1].toString(), QStringLiteral("session:data"));
    // Unwrapped step by step: [2] is the argument list, its [0] the list of pairs, the next [0]
    // the first pair and the last [0] that pair's key. "platform" comes first because the session
    // data keeps its order.
    EXPECT_EQ(queued[2].toArray()[2].toArray()[0].toArray()[0].toArray()[0].toString(), QStringLiteral("platform"));
    EXPECT_EQ(queued[3].toArray()[1].toString(), QStringLiteral("message:received"));
    EXPECT_EQ(runInPage(chat.page(), QStringLiteral("window.CRISP_WEBSITE_ID")), QVariant(QStringLiteral("site-1")));
    // The saved token came back before the loader ran.
    EXPECT_EQ(runInPage(chat.page(), QStringLiteral("window.CRISP_TOKEN_ID")), QVariant(QStringLiteral("token-old")));
    EXPECT_EQ(runInPage(chat.page(), QStringLiteral("sessionStorage.getItem('crisp_s')")),
              QVariant(QStringLiteral("kept")));
    ASSERT_TRUE(testing::waitUntil(
        [&] { return storedObject(*store, key).value("localStorage").toObject().contains("crisp-client/session"); },
        kWebLimitMs));
    // The token in the new snapshot is still the seeded one, so the loader did not put its own in
    // its place.
    EXPECT_EQ(storedObject(*store, key).value("crispTokenId").toString(), QStringLiteral("token-old"));
    // The bridge answers the page's question for the user data.
    runInPage(chat.page(), QStringLiteral("window.korvelBridge.callHandler('UploadInfo')"
                                          ".then(function (r) { window.__info = r; }); true"));
    // Until the promise resolves, window.__info is undefined and typeof gives "undefined". Asking
    // for "string" also pins the form of the answer: JSON text, not an object.
    ASSERT_TRUE(testing::waitUntil(
        [&] { return runInPage(chat.page(), QStringLiteral("typeof window.__info === 'string'")).toBool(); },
        kWebLimitMs));
    const QJsonObject upload =
        QJsonDocument::fromJson(runInPage(chat.page(), QStringLiteral("window.__info")).toString().toUtf8()).object();
    EXPECT_EQ(upload.value("webid").toString(), QStringLiteral("site-1"));
    // The version set in testEnv went through crispSessionData and the chat to the page and came
    // back in the bridge's answer.
    EXPECT_EQ(upload.value("session_data").toObject().value("app_version").toString(), QStringLiteral("9.9.9"));
}

// Runs the page through its ways of finding a site id: the value in force, the fetched one, a
// blank one and a failed fetch. Each case ends with either a site id and a chat, or an error text
// and a retry button.
TEST_F(ChatPagesTest, CrispPageResolvesTheSiteOrShowsTheFailure)
{
    // The first two texts are what the callbacks deliver, "site" and "error" what the page must
    // end up with. An absent site always goes with an error text.
    struct Case {
        const char* name;
        QString current;
        QString fetched;
        bool fetchFails;
        std::optional<QString> site;
        QString error;
    };
    // Values are trimmed before use: "  site-a " becomes "site-a", while "  " becomes empty and
    // counts as no site at all, which gives "Not available". A thrown error is appended to the
    // prefix, as in "Loading failed: offline".
    const Case cases[] = {
        {"the value in force", QStringLiteral("  site-a "), QString(), false, QStringLiteral("site-a"), QString()},
        {"fetched when none is in force", QString(), QStringLiteral(" site-b"), false, QStringLiteral("site-b"),
         QString()},
        {"none even after fetching", QString(), QStringLiteral("  "), false, std::nullopt,
         QStringLiteral("Not available")},
        {"the fetch fails", QString(), QString(), true, std::nullopt, QStringLiteral("Loading failed: offline")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatEnv env = testEnv(clock, store, home.path());
        // The chat itself would load; a closed port keeps the test off the network.
        env.crispEmbedUrl = QUrl(QStringLiteral("http://127.0.0.1:9/"));
        env.currentCrispValue = [value = c.current] { return value; };
        // The co_return below makes this lambda a coroutine, so the StateError does not leave the
        // call itself: the task stores it and hands it to whoever awaits the result.
        env.fetchCrispValue = [value = c.fetched, fails = c.fetchFails]() -> QCoro::Task<QString> {
            if (fails) {
                throw StateError("offline");
            }
            co_return value;
        };
        webview::CustomerServicePage page(env, std::nullopt, std::nullopt, true);
        // Ends on either outcome, so a case that goes the wrong way fails in the comparisons
        // below, with both values printed, instead of running into the time limit.
        ASSERT_TRUE(testing::waitUntil([&] { return page.websiteId() || !page.errorText().isEmpty(); }));
        EXPECT_EQ(page.websiteId(), c.site);
        EXPECT_EQ(page.errorText(), c.error);
        // A chat exists exactly when a site id was found; the failing cases must not create one.
        EXPECT_EQ(page.chat() != nullptr, c.site.has_value());
        if (!c.error.isEmpty()) {
            EXPECT_NE(page.retryButton(), nullptr);
        }
    }
}

// A Chatwoot stand-in: the widget announces itself with a token and records what it is told.
const QByteArray kChatwootWidget = R"(<!DOCTYPE html><html><body>
<script>
window.__received = [];
window.addEventListener('message', function (event) {
  if (typeof event.data === 'string' && event.data.indexOf('chatwoot-widget:') === 0) {
    var data = JSON.parse(event.data.slice('chatwoot-widget:'.length));
    if (data.event !== 'loaded') { window.__received.push(data.event); }
  }
});
(function announce() {
  if (!window._chatwootBridgeInstalled) { setTimeout(announce, 20); return; }
  window.ReactNativeWebView.postMessage(JSON.stringify({ event: 'loaded', config: { authToken: 'conversation-1234' } }));
})();
</script></body></html>)";

// Follows a signed-in user whose conversation began anonymously. The old token goes out in the
// widget's address, the widget announces its own token, and that one is kept under the user's key.
// The remaining steps try to displace it with the token in the address and with an oversized one,
// and each time it must still be "conversation-1234".
TEST_F(ChatPagesTest, ChatwootKeepsTheConversationAndTellsTheChatTheUser)
{
    QString requested;
    server.handle(QStringLiteral("/widget"), [&](const standin::HttpRequest& request) {
        // Kept as the request carried it, so the checks below can look for the percent-encoded
        // form.
        requested = request.target;
        return standin::HttpReply::text(kChatwootWidget, 200, "text/html");
    });
    // "/widget" is 7 characters long, so this leaves the bare origin. The chat appends "/widget"
    // itself and has to be given the base without it.
    const QString base = server.url(QStringLiteral("/widget")).chopped(7);
    UserInfo user;
    user.email = QStringLiteral("o'neil@x.io");
    // A conversation begun before signing in is taken over.
    store->entries.insert(chatwootConversationKey(base, QStringLiteral("web/tok"), std::nullopt),
                          QStringLiteral("earlier-token"));
    int loaded = 0;
    QString error;
    webview::ChatwootWebView chat(
        testEnv(clock, store, home.path()), base, QStringLiteral("web/tok"), user, std::nullopt, [&] { ++loaded; },
        [&](const QString& text) { error = text; });
    chat.resize(420, 640);
    chat.show();
    ASSERT_TRUE(testing::waitUntil([&] { return loaded > 0; }, kWebLimitMs));
    // The slash in "web/tok" must arrive as %2F, and the anonymous conversation must be passed
    // along although the chat is opened for a signed-in user.
    EXPECT_TRUE(requested.contains(QStringLiteral("website_token=web%2Ftok")));
    EXPECT_TRUE(requested.contains(QStringLiteral("cw_conversation=earlier-token")));
    // The key now includes the email and so differs from the seeded one: the conversation moves to
    // its owner and does not stay with the anonymous entry.
    const QString ownKey = chatwootConversationKey(base, QStringLiteral("web/tok"), user.email);
    ASSERT_TRUE(testing::waitUntil([&] { return store->entries.value(ownKey) == "conversation-1234"; }, kWebLimitMs));
    // The widget leaves its own "loaded" out of the record, so exactly these three remain.
    // Comparing the joined text checks their order as well.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            return runInPage(chat.view()->page(), QStringLiteral("window.__received.join(',')")).toString()
                   == QStringLiteral("set-user,set-locale,set-custom-attributes");
        },
        kWebLimitMs));
    EXPECT_TRUE(error.isEmpty());

    // The second look a moment later finds in the address only the conversation it was loaded with: nothing to take
    // back (the scripts run in order, so a script run after it answers after it).
    clock.advance(webview::ChatwootWebView::kSecondHarvestMs);
    runInPage(chat.view()->page(), QStringLiteral("true"));
    testing::settle();
    EXPECT_EQ(store->entries.value(ownKey), QStringLiteral("conversation-1234"));

    // The address it was loaded with, announced again after the widget named its conversation, takes nothing back.
    runInPage(chat.view()->page(), QStringLiteral("history.replaceState(null, '', location.href + '#again'); true"));
    // Waits until the client side has seen the changed address; otherwise the check below could
    // run before there was anything to react to.
    ASSERT_TRUE(testing::waitUntil([&] { return chat.view()->page()->url().fragment() == QStringLiteral("again"); },
                                   kWebLimitMs));
    testing::settle();
    EXPECT_EQ(store->entries.value(ownKey), QStringLiteral("conversation-1234"));

    // A conversation token of any length from the page is not kept.
    runInPage(chat.view()->page(),
              QStringLiteral("window.korvelBridge.callHandler('persistConversationToken', "
                             "'y'.repeat(100000)).then(function () { window.__kept = true; }); true"));
    // The flag says only that the bridge answered, not that it stored the value. The 100000
    // characters are far above the 512 a conversation token may have.
    ASSERT_TRUE(testing::waitUntil(
        [&] { return runInPage(chat.view()->page(), QStringLiteral("window.__kept === true")).toBool(); },
        kWebLimitMs));
    EXPECT_EQ(store->entries.value(ownKey), QStringLiteral("conversation-1234"));
}

// The load fails again and again, yet the error callback must stay silent while retries are left.
// The count reaches 1 with the first failure, and only after the third pause has passed is the
// error reported, with the count still at 3.
TEST_F(ChatPagesTest, ChatwootReloadsSilentlyThreeTimesBeforeTheError)
{
    QString error;
    // Nothing listens here: every load fails at once.
    webview::ChatwootWebView chat(
        testEnv(clock, store, home.path()), QStringLiteral("http://127.0.0.1:9"), QStringLiteral("tok"), std::nullopt,
        std::nullopt, [] {}, [&](const QString& text) { error = text; });
    chat.resize(400, 500);
    chat.show();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(testing::waitUntil([&] { return chat.loadRetryCount() == attempt; }, kWebLimitMs));
        EXPECT_TRUE(error.isEmpty());
        // The same growing pauses as in the other chat: 2000, 4000 and 6000 ms on the manual
        // clock.
        clock.advance(2'000 * attempt);
    }
    ASSERT_TRUE(testing::waitUntil([&] { return !error.isEmpty(); }, kWebLimitMs));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Loading failed: "))) << error.toStdString();
    EXPECT_EQ(chat.loadRetryCount(), 3);
}

// Drives the page through both answers of the browser check: first none, which brings up the
// install page, then a version, which lets the retry button create the chat.
TEST_F(ChatPagesTest, WithoutTheBrowserTheInstallPageShowsAndItsRetryAsksAgain)
{
    bool installed = false;
    int asked = 0;
    // The probe belongs to the checker as a whole, not to this page, and it refers to local
    // variables. It is therefore taken out again at the end, before those variables go away.
    webview::WebView2Checker::setProbe([&] {
        ++asked;
        return installed ? std::optional<QString>(QStringLiteral("120.0")) : std::nullopt;
    });
    QStringList opened;
    ChatEnv env = testEnv(clock, store, home.path());
    env.openUrl = [&](const QUrl& url) {
        opened << url.toString();
        return true;
    };
    webview::SalesmartlyCustomerServicePage page(env, QUrl(QStringLiteral("http://127.0.0.1:9/chat")), std::nullopt,
                                                 true);
    page.resize(420, 640);
    page.show();
    // Waits for both, since the check that no chat exists means something only once the cache has
    // been read and the browser check has come out negative.
    ASSERT_TRUE(testing::waitUntil([&] { return page.cacheRead() && page.webView2Unavailable(); }));
    EXPECT_EQ(page.chat(), nullptr);
    QTest::mouseClick(page.webView2Unavailable()->downloadButton(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://developer.microsoft.com/zh-cn/microsoft-edge/webview2/")});
    // Must change before the click, because the retry asks the probe again and acts on what it
    // says then.
    installed = true;
    QTest::mouseClick(page.webView2Unavailable()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] { return page.chat() != nullptr; }));
    // One question for opening the page and one for the retry. The checker remembers its answer,
    // so a retry that did not make it forget would leave this at 1 and the install page in place.
    EXPECT_EQ(asked, 2);
    webview::WebView2Checker::setProbe({});
}

} // namespace
} // namespace korvel::support
