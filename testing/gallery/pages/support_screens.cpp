// The support screens over a stand-in classic panel on loopback: the ticket list and a conversation, the notice
// centre (both lists as side sheets over the account tab beside a wide window), the knowledge centre and an article, the More page, and the customer-service chat's states that need no
// chat service (the missing browser, a chat that cannot load, the site id that cannot be found).

#include "gallery.h"

#include "base/errors.h"
#include "http_server/http_server.h"
#include "l10n/app_localizations.h"
#include "models/constants.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "navigation/sheets.h"
#include "webview/crisp_chat_page.h"
#include "webview/chat_web_page.h"
#include "pages/support/customer_service_web_view.h"
#include "pages/support/knowledge_pages.h"
#include "pages/support/more_page.h"
#include "pages/support/notice_page.h"
#include "webview/salesmartly_chat_page.h"
#include "pages/support/support_env.h"
#include "pages/support/ticket_detail_page.h"
#include "pages/support/ticket_list_page.h"
#include "panel/api_service.h"
#include "panel/fallback_proxy.h"
#include "panel/http_environment.h"
#include "panel/remote_config_service.h"
#include "util/detached.h"
#include "widgets/page_scaffold.h"

#include <QDateTime>
#include <QPointer>
#include <QPushButton>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace korvel::gallery {
namespace {

using namespace korvel::support;
using standin::HttpReply;
using standin::HttpRequest;

// Answers what the API service asks about its surroundings with constants, so nothing from a real
// installation gets into the requests or the pictures.
struct SupportEnvironment : panel::HttpEnvironment {
    QString browserUserAgent() const override { return QStringLiteral("Korvel-Gallery/1.0"); }
    QString coreUserAgent() const override { return QStringLiteral("Korvel-Gallery/1.0"); }
    QString appVersion() const override { return QStringLiteral("1.0.0"); }
    std::optional<QString> extraUserAgentTag() const override { return std::nullopt; }
    // The gallery starts no proxy run, so both run flags are false and the port given by
    // mixedPort() has no listener made here.
    bool isProxyRunStarted() const override { return false; }
    bool isProxyRunSuspended() const override { return false; }
    int mixedPort() const override { return 7890; }
    bool allowInsecureCertificate() const override { return false; }
};

// Holds the configuration in a plain field, which StandInSupportPanel fills once its server's
// address is known; until then currentConfig() answers with none.
struct SupportConfig : panel::RemoteConfigService {
    std::optional<RemoteConfig> config;
    std::optional<RemoteConfig> currentConfig() const override { return config; }
    // The co_return makes an otherwise empty body a coroutine, which is what lets it produce the
    // Task it must return.
    QCoro::Task<> ensureOssConfigLoaded() override { co_return; }
    QCoro::Task<> resetApiUrl() override { co_return; }
    QCoro::Task<bool> checkAvailability(bool) override { co_return true; }
    QCoro::Task<std::optional<QString>> findNextAvailableHost(const QString&) override { co_return std::nullopt; }
};

// A fallback that cannot be switched on: enabling reports false and disabling does nothing. DIRECT
// is the proxy-script word for connecting without a proxy, so each request goes straight to the
// loopback server.
struct SupportProxy : panel::FallbackProxy {
    QCoro::Task<bool> enableFromRemoteConfig(std::optional<QString>, std::optional<RemoteConfig>) override
    {
        co_return false;
    }
    void disable() override {}
    QString findProxy(const QUrl&) const override { return QStringLiteral("DIRECT"); }
};

// Wraps a payload the way the panel's API routes answer, so ok(list) becomes {"data": [...]}. The
// links file for the More page is served without this wrapper.
Json ok(const Json& data) { return Json{{"data", data}}; }

// Times an hour or two before the picture is taken, so the rows read like a real desk.
qint64 hoursAgo(int hours) { return QDateTime::currentSecsSinceEpoch() - hours * 3600; }

// The hours give the age of the message: 5 sets both times to 18000 seconds before now. The ticket
// id is fixed at 11, the ticket that conversation() describes.
Json message(qint64 id, const char* text, bool mine, int hours)
{
    return Json{{"id", id},
                {"user_id", 1},
                {"ticket_id", 11},
                {"message", text},
                {"created_at", hoursAgo(hours)},
                {"updated_at", hoursAgo(hours)},
                {"is_me", mine}};
}

// The hours give the age of the last update, and the ticket was opened 20 hours before that. The
// arguments run status, reply status, level: ticket 13 with 1, 1, 2, 70 has status 1, reply status
// 1 and level 2, was updated 70 hours ago and created 90 hours ago.
Json ticket(qint64 id, const char* subject, qint64 status, qint64 replyStatus, qint64 level, int hours)
{
    return Json{{"id", id},
                {"user_id", 1},
                {"subject", subject},
                {"level", level},
                {"status", status},
                {"reply_status", replyStatus},
                {"created_at", hoursAgo(hours + 20)},
                {"updated_at", hoursAgo(hours)}};
}

Json conversation()
{
    // The same values as ticket 11 in the list, so the conversation and its card agree. Its update
    // one hour ago is also the time of the last message below.
    Json detail = ticket(11, "Cannot connect from the office network", 0, 1, 1, 1);
    // Oldest first: the ids rise while the ages fall from 5 hours to 1. The fourth argument tells
    // the customer's own messages from the replies of the support side.
    detail["message"] = Json::array(
        {message(1, "Since this morning no node answers from the office; at home everything works.", true, 5),
         message(2, "Thanks for the report. Could you try the rule mode and tell us the delay test results?", false, 3),
         message(3, "Rule mode works, global mode does not.", true, 2),
         message(4,
                 "Your office blocks the port of the global nodes. We moved your plan to the 443 nodes; please "
                 "update the subscription.",
                 false, 1)});
    return detail;
}

// A raw string, so the line breaks reach the page as they stand. The text mixes a heading, a
// numbered list, bold and italic words, a table and a link to show how the article view draws
// them.
const char* const kArticle = R"(# Connecting on Windows

1. Sign in and wait until the subscription is loaded.
2. Press the **connect** button on the dashboard.
3. Pick a node in the *Proxies* tab when the automatic choice is slow.

| Mode | When |
|------|------|
| Rule | Everyday use |
| Global | Everything through the proxy |

See the [status page](https://example.com/status) when nothing answers.)";

// A small panel in the process: a loopback server with fixed answers and an API service pointed at
// it. The support pages fetch over real HTTP requests and get the same content each run, apart
// from times, which are counted back from now.
class StandInSupportPanel {
public:
    StandInSupportPanel() : api(config, proxy, environment)
    {
        // For routes that answer the same whatever is asked. The body is built once and copied
        // into the handler, so its times count from the making of the panel and not from the
        // request.
        const auto serve = [this](const char* path, Json body) {
            server.handle(QStringLiteral("/api/v1") + QString::fromLatin1(path),
                          [body](const HttpRequest&) { return HttpReply::json(body); });
        };
        const Json list = Json::array({ticket(11, "Cannot connect from the office network", 0, 1, 1, 1),
                                       ticket(12, "Invoice for the yearly plan", 0, 0, 0, 6),
                                       ticket(13, "Refund of a double payment", 1, 1, 2, 70)});
        // One route serves both the list and a single ticket, told apart only by whether the query
        // has an id. The value is not looked at: id=12 is answered with ticket 11's conversation
        // as well.
        server.handle(QStringLiteral("/api/v1/user/ticket/fetch"), [list](const HttpRequest& request) {
            return HttpReply::json(ok(request.query.hasQueryItem(QStringLiteral("id")) ? conversation() : list));
        });
        // One notice is written in Markdown and the other in HTML, so the picture shows how the
        // page deals with both.
        serve("/user/notice/fetch",
              ok(Json::array(
                  {Json{{"id", 1},
                        {"title", "Maintenance on Saturday"},
                        {"content", "The **Tokyo** nodes are updated on Saturday between 02:00 and 04:00."},
                        {"show", 1},
                        {"created_at", hoursAgo(10)}},
                   Json{{"id", 2},
                        {"title", "New nodes in Frankfurt"},
                        {"content", "<p>Three new nodes are online. <a href=\"https://example.com\">Details</a></p>"},
                        {"show", 1},
                        {"created_at", hoursAgo(80)}}})));
        // As with the tickets, an id in the query asks for one article, and here that is article 5
        // whatever the number. Only this answer carries a body; the list below gives titles and
        // times.
        server.handle(QStringLiteral("/api/v1/user/knowledge/fetch"), [](const HttpRequest& request) {
            if (request.query.hasQueryItem(QStringLiteral("id"))) {
                return HttpReply::json(ok(Json{{"id", 5},
                                               {"language", "en-US"},
                                               {"category", "Getting started"},
                                               {"title", "Connecting on Windows"},
                                               {"body", kArticle},
                                               {"updated_at", hoursAgo(30)}}));
            }
            // The list is an object with the category names as keys, not an array. Articles 5 and
            // 6 are in the first category and 7 is alone in the second; knowledge() waits for the
            // row of 7.
            return HttpReply::json(ok(Json{{"Getting started", Json::array({Json{{"id", 5},
                                                                                 {"category", "Getting started"},
                                                                                 {"title", "Connecting on Windows"},
                                                                                 {"updated_at", hoursAgo(30)}},
                                                                            Json{{"id", 6},
                                                                                 {"category", "Getting started"},
                                                                                 {"title", "Importing a subscription"},
                                                                                 {"updated_at", hoursAgo(200)}}})},
                                           {"Troubleshooting", Json::array({Json{{"id", 7},
                                                                                 {"category", "Troubleshooting"},
                                                                                 {"title", "No node answers"},
                                                                                 {"updated_at", hoursAgo(3)}}})}}));
        });
        // Lies outside the /api/v1 prefix because the More page finds it through the address in
        // the remote configuration below, not through an API path.
        server.handle(QStringLiteral("/more.json"), [](const HttpRequest&) {
            const auto link = [](const char* text) {
                return Json{{"text", text}, {"icon", ""}, {"link", "https://example.com"}, {"needConnected", true}};
            };
            return HttpReply::json(
                Json{{"groups", Json::array({Json{{"name", "Apps"},
                                                  {"list", Json::array({link("Android"), link("iOS"), link("macOS"),
                                                                        link("Linux"), link("Router")})}},
                                             Json{{"name", "Community"},
                                                  {"list", Json::array({link("Telegram"), link("Forum")})}}})}});
        });
        // The routes are in place before the configuration and the API service learn the server's
        // address, so no request can come before its handler.
        RemoteConfig remote;
        remote.ossApiType = QStringLiteral("v2board");
        remote.apiHosts = {server.origin()};
        remote.moreLinksSource = server.url(QStringLiteral("/more.json"));
        config.config = remote;
        // This value is kept outside the panel object, so an earlier page may have left one. It is
        // cleared before changeApiBase() sets the address of this server.
        setCurrentApiBaseUrl(std::nullopt);
        api.changeApiBase(server.origin() + QStringLiteral("/api/v1"));
        // Makes the API service act as signed in. The handlers above look only at the query, so
        // the server accepts any token.
        api.setToken(QStringLiteral("gallery-token"));
    }

    // The result points into this object through api and through the captured this, so it must not
    // outlive the panel; standInPanel() keeps the panel in a static for that reason. The callbacks
    // have no effect outside the picture: messages are dropped and links reported as opened
    // without a browser.
    SupportEnv env()
    {
        SupportEnv e;
        e.api = &api;
        e.snackBar = [](const QString&, bool) {};
        // Each question is answered with no, so an action that asks first is not carried out while
        // a picture is taken.
        e.confirm = [](QString, QString) -> QCoro::Task<bool> { co_return false; };
        e.openUrl = [](const QUrl&) { return true; };
        e.localeSetting = [] { return std::optional<QString>(QStringLiteral("en")); };
        e.refreshClientNotices = []() -> QCoro::Task<> { co_return; };
        // Reads the field when it is called, so a configuration changed after env() is still seen.
        e.currentConfig = [this] { return config.config; };
        e.userAgent = QStringLiteral("Korvel-Gallery/1.0");
        return e;
    }

    standin::HttpServer server;
    SupportEnvironment environment;
    SupportConfig config;
    SupportProxy proxy;
    // Declared last because it is built with references to the three members above. Members are
    // constructed in this order and destroyed in reverse, so those three exist for as long as it
    // does.
    panel::ApiService api;
};

StandInSupportPanel& standInPanel()
{
    // Loaded on each call and not just once, since another gallery page may have loaded a
    // different locale in between.
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    // Built on first use, so the server starts only when a support page is opened, and then shared
    // by them all.
    static StandInSupportPanel panel;
    return panel;
}

// A page as the client opens it beside a wide window: a side sheet of at most maxWidth over the account tab; the
// phone layout shows it as a page of its own. ready: the page has its content.
template <typename P>
QWidget* asSideSheet(PageContext& ctx, std::function<P*(navigation::SheetType type)> make, int maxWidth, bool blur,
                     std::function<bool(P*)> ready)
{
    if (ctx.isMobile()) {
        P* page = make(navigation::SheetType::page);
        const QPointer<P> watched(page);
        // A page that has been closed ends the wait, as its content can no longer arrive.
        ctx.waitFor([watched, ready] { return !watched || ready(watched); });
        return page;
    }
    auto* navigator = new navigation::Navigator;
    // Made now, while ctx is at hand, and handed to the route below, whose function only gives
    // this one page its parent and does not make a new one.
    QWidget* under = pageScene(QStringLiteral("home-account"), ctx);
    navigator->push(new navigation::PageRoute(
        [under](QWidget* parent) -> QWidget* {
            under->setParent(parent);
            return under;
        },
        false));
    // The sheet's page does not exist yet. The opening step and the wait below share this holder:
    // the first fills it, the second watches it, and it turns null again if the page is deleted.
    auto shown = std::make_shared<QPointer<P>>();
    // The sheet is opened over a navigator that is already on screen, so this runs after this
    // function has returned; everything it needs is captured by copy.
    ctx.afterShow([navigator, make, maxWidth, blur, shown] {
        navigation::ExtendProps props;
        props.maxWidth = maxWidth;
        props.blur = blur;
        const navigation::SheetBuilder builder = [make, shown](QWidget* parent, navigation::SheetType type) {
            P* page = make(type);
            // The make functions return a page without a parent, so it is put into the sheet here.
            page->setParent(parent);
            *shown = page;
            return page;
        };
        // Nobody here waits for the sheet's result, so the task is let go with the navigator as
        // its owner.
        detached(navigation::showExtend(navigator, builder, props), navigator);
    });
    // Here a null pointer means that the sheet has not opened yet, so the wait goes on, while in
    // the phone branch above it means the page is gone and ends the wait.
    ctx.waitFor([shown, ready] { return *shown && ready(shown->data()); });
    return navigator;
}

// The card of ticket 11 appears only when the server's list has been read and laid out, so it
// marks the page as ready. The sheet type is not needed by this page and is ignored.
QWidget* ticketList(PageContext& ctx)
{
    // The account tab opens the ticket list 450 wide.
    return asSideSheet<TicketListPage>(
        ctx, [](navigation::SheetType) { return new TicketListPage(standInPanel().env()); }, 450, true,
        [](TicketListPage* page) { return page->cardOf(11) != nullptr; });
}

QWidget* ticketDetail(PageContext& ctx)
{
    // A side sheet's frame beside the rail; the mobile layout shows it as a page.
    const auto type = ctx.isMobile() ? navigation::SheetType::page : navigation::SheetType::sideSheet;
    // Ticket 11 is the one the server's conversation belongs to; another number would get the same
    // answer under the wrong id.
    auto* page = new TicketDetailPage(11, type, standInPanel().env());
    const QPointer<TicketDetailPage> watched(page);
    // The conversation is built with its messages once the ticket has loaded.
    ctx.waitFor([watched] { return !watched || watched->conversation() != nullptr; });
    return page;
}

// The header of the first card exists only after the notices have arrived, which is how the wait
// tells the filled page from the loading one.
QWidget* notices(PageContext& ctx)
{
    // The dashboard opens the notice centre 400 wide over its blurred barrier.
    return asSideSheet<NoticePage>(
        ctx, [](navigation::SheetType type) { return new NoticePage(type, standInPanel().env()); }, 400, true,
        [](NoticePage* page) { return page->cardHeader(0) != nullptr; });
}

QWidget* knowledge(PageContext& ctx)
{
    auto* page = new KnowledgeCenterPage(standInPanel().env(), false);
    ctx.waitFor([page] { return page->rowOf(7) != nullptr; });
    return page;
}

QWidget* article(PageContext& ctx)
{
    // The server answers with article 5 for any id, so the number here has to be 5 for page and
    // answer to match.
    auto* page = new KnowledgeDetailPage(5, standInPanel().env(), false);
    ctx.waitFor([page] { return page->bodyView() != nullptr; });
    return page;
}

QWidget* more(PageContext& ctx)
{
    auto* page = new MorePage(standInPanel().env());
    const QPointer<MorePage> watched(page);
    // "Android" is the first link of the first group. Its tile means that the links file, fetched
    // from the address in the remote configuration, has been read.
    ctx.waitFor([watched] { return !watched || watched->tileOf(QStringLiteral("Android")) != nullptr; });
    return page;
}

// Holds just what the chat pages have in common; crispNoSite() adds its own two callbacks to its
// copy. Links are reported as opened without starting a browser.
ChatEnv chatEnv()
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    ChatEnv env;
    env.localeName = [] { return QStringLiteral("en"); };
    env.openUrl = [](const QUrl&) { return true; };
    return env;
}

// The chat pages open 450 wide in the shared scaffold titled for the chat.
QWidget* chatUnavailable(PageContext& ctx)
{
    return asSideSheet<widgets::CommonScaffold>(
        ctx,
        [](navigation::SheetType) {
            // The view for a missing browser is built directly, so the picture does not depend on
            // whether this machine has one. Nothing is loaded, and so the ready check below
            // answers true at once.
            auto* body = new webview::CustomerServiceWebView2UnavailableView([] {}, [](const QUrl&) { return true; });
            widgets::CommonScaffoldProps props;
            props.body = body;
            props.title = l10n::currentAppLocalizations().onlineCustomerService();
            return new widgets::CommonScaffold(std::move(props));
        },
        450, true, [](widgets::CommonScaffold*) { return true; });
}

// A loopback port that refuses connections: bound for the gallery's life but never listening, so no other server
// takes it meanwhile. (A well-known closed port such as 9 is one the browser refuses to try at all.)
quint16 refusingPort()
{
    // The lambda runs once and its result is kept, so later calls return the same port. The
    // descriptor stays open, since closing it would give the port back to the system.
    static const quint16 port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The braces set the port to zero, which asks the system to choose a free one when the
        // socket is bound.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The checks run from left to right and stop at the first failure, so bind is not tried
        // without a socket. getsockname then writes the address back with the port that was
        // chosen.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return quint16(1);
        }
        // The system gives the port in network byte order. Without the conversion 8080, which is
        // 0x1F90, would read as 0x901F or 36895 on a little-endian machine.
        return quint16(ntohs(address.sin_port));
    }();
    return port;
}

QWidget* chatLoadFailed(PageContext& ctx)
{
    // Nothing answers there: the chat fails at once, as with a chat server that is down, and offers its retry.
    const QUrl address(QStringLiteral("http://127.0.0.1:%1/chat").arg(refusingPort()));
    auto* page = new webview::SalesmartlyChat(chatEnv(), address, QStringLiteral("k"), std::nullopt);
    const QPointer<webview::SalesmartlyChat> watched(page);
    // The failure arrives some time after the page is made. The error view is tested before its
    // button is asked for, as it does not exist until then. The pointer watches the chat page
    // itself, though the scaffold around it is what gets returned.
    ctx.waitFor([watched] { return !watched || (watched->errorView() && watched->errorView()->retryButton()); });
    widgets::CommonScaffoldProps props;
    props.body = page;
    props.title = l10n::currentAppLocalizations().onlineCustomerService();
    return new widgets::CommonScaffold(std::move(props));
}

QWidget* crispNoSite(PageContext& ctx)
{
    // A copy made for this page, so the callbacks set on it do not reach the other chat pages.
    // Both answer without a network, one directly and one as a coroutine that ends at once.
    ChatEnv env = chatEnv();
    env.currentCrispValue = [] { return QString(); };
    env.fetchCrispValue = []() -> QCoro::Task<QString> { co_return QString(); };
    return asSideSheet<widgets::CommonScaffold>(
        ctx,
        [env](navigation::SheetType) {
            widgets::CommonScaffoldProps props;
            props.body = new webview::CustomerServicePage(env, std::nullopt, std::nullopt, true);
            props.title = l10n::currentAppLocalizations().onlineCustomerService();
            return new widgets::CommonScaffold(std::move(props));
        },
        450, true,
        [](widgets::CommonScaffold* scaffold) {
            // The ready check is given the scaffold, so the chat page is looked up among its
            // children by type. Until it is found and has an error text the picture waits.
            const auto* page = scaffold->findChild<webview::CustomerServicePage*>();
            return page && !page->errorText().isEmpty();
        });
}

} // namespace

// The functions are named directly, without a lambda around them, because each already takes the
// PageContext and returns a QWidget pointer. They stay reachable here since names in the unnamed
// namespace can be used throughout the file.
KORVEL_GALLERY_PAGE("support-tickets", "Support: ticket list", ticketList);
KORVEL_GALLERY_PAGE("support-ticket-detail", "Support: ticket conversation", ticketDetail);
KORVEL_GALLERY_PAGE("support-notices", "Support: notice centre", notices);
KORVEL_GALLERY_PAGE("support-knowledge", "Support: knowledge centre", knowledge);
KORVEL_GALLERY_PAGE("support-article", "Support: knowledge article", article);
KORVEL_GALLERY_PAGE("support-more", "Support: More page", more);
KORVEL_GALLERY_PAGE("support-chat-unavailable", "Support: chat without the embedded browser", chatUnavailable);
KORVEL_GALLERY_PAGE("support-chat-load-failed", "Support: chat that cannot load", chatLoadFailed);
KORVEL_GALLERY_PAGE("support-chat-crisp-no-site", "Support: Crisp chat without a site", crispNoSite);

} // namespace korvel::gallery
