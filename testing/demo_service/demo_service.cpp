/*
 * Runs a local panel server with seeded demo content and hands a client the settings that point it
 * there. start() binds the port, resets and seeds the one DemoState, lets the three installers add
 * the account, commerce and support routes, then adds the configuration, DNS, update and page
 * paths itself. Handlers keep references to the state and the clock, so both must outlive the
 * server. DemoAddress works from the origin and node count alone, and builds its addresses from
 * the same path constants that start() serves. The reply helpers and handleUser() are shared with
 * the route installers.
 */
#include "demo_service/demo_service.h"

#include "demo_service/demo_data.h"
#include "demo_service/demo_routes.h"
#include "demo_service/demo_state.h"
#include "oss_sources/doh_resolver.h"
#include "oss_sources/oss_payloads.h"

#include <QDateTime>
#include <QUuid>

#include <memory>

namespace korvel::demo {

using standin::HttpReply;
using standin::HttpRequest;
using standin::PanelServer;

namespace {

// start() serves this path and DemoAddress::configSources() points the client at it, so both must
// use this constant.
const QString kConfigPath = QStringLiteral("/config/korvel.txt");
const QString kUpdatePath = QStringLiteral("/update.json");
const QString kMorePath = QStringLiteral("/more.json");
const QString kSubscribePath = QStringLiteral("/api/v1/client/subscribe");
const QString kIpPath = QStringLiteral("/ip");
// A documentation address (TEST-NET-3) stands for the user's public address.
const char* const kDemoPublicIp = "203.0.113.24";

// The demo's own pair: the client is handed it with the sources, so the build's pair stays out of the demo.
const panel::OssCipherKey kDemoCipher{QByteArray("6b6f7276656c2d64"), QByteArray("656d6f2d73656131")};

// The remote configuration: every address in it is on this service, and nothing outside is named.
Json configDocument(const QString& origin)
{
    // Built from the origin because the port is known only once the server listens. Json::array()
    // makes an empty list go out as [] and not as null.
    return Json{{"host_source", s(origin)},
                {"Customer", ""},
                {"crisp", ""},
                {"InviteLink", s(origin + QStringLiteral("/#/register?code="))},
                {"UpdateUrl", s(origin + kUpdatePath)},
                {"exchange", 1},
                {"TrafficDetails", 1},
                {"OnlineTicket", 1},
                {"KnowledgeCenter", 1},
                {"Store", 1},
                {"hosts", Json::array({s(origin)})},
                {"proxies", Json::array()},
                {"Carousel", Json::array()},
                {"campusHosts", Json::array()},
                {"More", s(origin + kMorePath)},
                {"renewalTrafficNotice", 0},
                {"checkIn", 1},
                {"type", "v2board"},
                {"TestUrl", s(origin + QStringLiteral("/generate_204"))}};
}

QByteArray page(const QString& title, const QString& body)
{
    // Both texts go in as they stand, so the body must be ready HTML. The two-argument arg() fills
    // the places in one pass: a "%1" inside the body is not replaced by the title.
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body style=\"font-family:sans-serif;max-width:40em;margin:3em auto\"><h1>%1</h1>%2"
                          "</body></html>")
        .arg(title, body)
        .toUtf8();
}

// Expects a freshly constructed state: it appends to the lists and draws ids from the counters, so
// a second run on the same state would duplicate the order, ticket and invite entries.
void seed(DemoState& st, const Clock& clock)
{
    const qint64 now = nowSecs(clock);
    constexpr qint64 day = 86'400;
    st.email = QString::fromLatin1(kDemoEmail);
    // Keyed in lower case, as DemoState::passwords requires.
    st.passwords.insert(st.email.toLower(), QString::fromLatin1(kDemoPassword));
    // Id128 gives 32 hex digits without braces or dashes, so the token fits a query unescaped. It
    // is new at each seeding, and subscription addresses from an earlier run do not carry over.
    st.subscribeToken = QUuid::createUuid().toString(QUuid::Id128);
    st.createdAt = now - 90 * day;
    st.planId = 2;
    st.upload = 3'435'973'837;    // 3.2 GiB
    st.download = 44'774'875'955; // 41.7 GiB
    // With the usage above, 44.9 of 300 GiB are spent, about 15%.
    st.transferEnable = 300 * kGiB;
    // Agrees with the completed month order below: paid 7 days ago, so 30 - 7 = 23 days remain.
    st.expiredAt = now + 23 * day;
    // Cents: 12.50 of balance here, 7.60 of commission below, which the withdrawal route can pay
    // out.
    st.balance = 1250;
    st.commissionBalance = 760;
    st.totalCommission = 760;
    st.invitedUsers = 3;
    st.inviteCodes << DemoInviteCode{st.nextInviteId++, QStringLiteral("KVDEMO7Q"), 12, now - 60 * day};

    const auto order = [&st](qint64 planId, const char* period, qint64 amount, qint64 status, qint64 at) {
        DemoOrder o;
        // The UTC time in 14 digits, then the serial padded to four, as in "0001". The serial
        // keeps numbers apart when two orders fall in the same second.
        o.tradeNo = QDateTime::fromSecsSinceEpoch(at, Qt::UTC).toString(QStringLiteral("yyyyMMddhhmmss"))
                    + QStringLiteral("%1").arg(st.nextOrderSerial++, 4, 10, QLatin1Char('0'));
        o.planId = planId;
        o.period = QString::fromLatin1(period);
        o.type = 1;
        o.totalAmount = amount;
        o.status = status;
        o.createdAt = at;
        o.updatedAt = at;
        // A cancelled order was never paid, so its payment method and time stay unset.
        if (status == 3) {
            o.paymentId = 1;
            o.paidAt = at;
        }
        return o;
    };
    // Newest first. The completed order is for plan 2, the plan set in force above; the cancelled
    // one changed nothing.
    st.orders << order(2, "month_price", 999, 3, now - 7 * day) << order(1, "month_price", 599, 2, now - 40 * day);

    DemoTicket ticket;
    ticket.id = st.nextTicketId++;
    ticket.subject = QStringLiteral("Cannot connect on hotel Wi-Fi");
    ticket.level = 1;
    // Closed, because the ticket save route refuses a new ticket while another is open.
    ticket.status = 1;
    ticket.createdAt = now - 12 * day;
    // visibleMessages() shows a message once the clock reaches its time; the lowest value passes
    // at any clock reading, even one that starts at zero.
    const qint64 shown = std::numeric_limits<qint64>::min();
    ticket.messages << DemoTicketMessage{st.nextMessageId++, true,
                                         QStringLiteral("The client says connected but no site opens at my hotel."),
                                         ticket.createdAt, shown};
    // Half an hour after the question. As the last message is the staff's, ticketRow() reports the
    // ticket as answered.
    ticket.messages << DemoTicketMessage{st.nextMessageId++, false,
                                         QStringLiteral("Hotel networks often need you to sign in to their page "
                                                        "first. Disconnect, open any web page, accept the hotel's "
                                                        "terms, then connect again."),
                                         ticket.createdAt + 1800, shown};
    st.tickets << ticket;
}

} // namespace

HttpReply ok(const Json& data) { return HttpReply::json(Json{{"data", data}}); }

HttpReply refuse(const QString& message, int status) { return HttpReply::json(Json{{"message", s(message)}}, status); }

QString field(const HttpRequest& request, const char* name)
{
    // A form field that is present wins even when it is empty; the JSON body is read only when the
    // form lacks the key.
    const QString key = QString::fromLatin1(name);
    const QUrlQuery form = request.form();
    if (form.hasQueryItem(key)) {
        return form.queryItemValue(key, QUrl::FullyDecoded);
    }
    const Json body = request.json();
    // A JSON null counts as absent. Other non-string values are returned as their JSON text, so a
    // level sent as 2 or as "2" reads the same to callers that use toLongLong().
    if (body.is_object() && body.contains(name) && !body[name].is_null()) {
        return body[name].is_string() ? qstr(body[name]) : QString::fromStdString(body[name].dump());
    }
    return {};
}

qint64 nowSecs(const Clock& clock) { return clock.now().toSecsSinceEpoch(); }

// Wraps the handler in the token check, so handlers can assume a signed-in account. The state is
// captured by reference and looked up on each request: a token added after the route was installed
// is accepted at once.
void handleUser(const RouteContext& context, const QString& path, UserHandler handler)
{
    DemoState& state = context.state;
    context.panel.handleApi(path, [&state, handler = std::move(handler)](const HttpRequest& r) {
        QString token = QString::fromUtf8(r.header("Authorization")).trimmed();
        // Accepts the bare token as well as the "Bearer " form; 7 is the length of that prefix
        // with its space.
        if (token.startsWith(QStringLiteral("Bearer "))) {
            token = token.mid(7).trimmed();
        }
        if (token.isEmpty() || !state.tokens.contains(token)) {
            return refuse(QStringLiteral("Unauthenticated"), 403);
        }
        return handler(r);
    });
}

// The state exists from construction, so state() can be called before start(); it holds just the
// defaults until then.
DemoService::DemoService(Clock& clock, QObject* parent)
    : QObject(parent), _clock(clock), _state(std::make_unique<DemoState>())
{
}

// Defined here because the header only declares DemoState and PanelServer, and unique_ptr needs
// the full types to delete them. Members go in reverse order, the server before the state its
// handlers refer to.
DemoService::~DemoService() = default;

bool DemoService::start()
{
    // A second call keeps the running server and everything the demo account has done since.
    if (_server) {
        return true;
    }
    auto server = std::make_unique<PanelServer>(PanelKind::v2board, _clock);
    // Port 0 means the server is not listening. The local pointer drops it and _server stays null,
    // so start() can be tried again.
    if (server->port() == 0) {
        return false;
    }
    _server = std::move(server);
    *_state = DemoState();
    // The state is reset in place, not replaced, so references to it stay valid. The node count is
    // set afterwards because the reset clears it.
    seed(*_state, _clock);
    _state->proxyCount = _proxyCount;

    // Local, but made of references to objects that live on; an installer whose handlers need it
    // later must capture a copy, not a reference to this one.
    const RouteContext context{*_server, *_state, _clock};
    installAccountRoutes(context);
    installCommerceRoutes(context);
    installSupportRoutes(context);

    const QString origin = _server->origin();
    // Encrypted when first asked for: the cipher's set-up is the service's, not the start of the client beside it.
    const auto payload = [origin, kept = std::make_shared<QByteArray>()]() -> QByteArray {
        // The copies of this lambda in the handlers below share one buffer through the shared_ptr,
        // so the document is sealed once and every source serves the same bytes.
        if (kept->isEmpty()) {
            *kept = standin::ossPayload(configDocument(origin), standin::OssForm::aes, kDemoCipher.key, kDemoCipher.iv);
        }
        return *kept;
    };
    _server->handle(kConfigPath, [payload](const HttpRequest&) { return HttpReply::text(payload()); });

    // The same payload in TXT records, for the DNS source; any other name does not exist.
    const auto resolve = [payload](const HttpRequest& r) {
        const QString name = r.query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
        // Matches in any letter case, with or without the root dot that a full DNS name may end
        // in.
        const bool known = name.compare(kConfigDnsName, Qt::CaseInsensitive) == 0
                           || name.compare(kConfigDnsName + u'.', Qt::CaseInsensitive) == 0;
        // Status 3 is the DNS code for a name that does not exist. A TXT character string holds at
        // most 255 bytes, hence the payload goes through characterStrings().
        const Json answer =
            known ? standin::DohResolver::txtAnswer(kConfigDnsName, {standin::DohResolver::characterStrings(payload())})
                  : Json{{"Status", 3}};
        return HttpReply::json(answer).header("Content-Type", "application/dns-json");
    };
    // Two paths, one answer: configSources() gives the client three DNS endpoints, of which one
    // uses this path and two the next.
    _server->handle(QStringLiteral("/resolve"), resolve);
    _server->handle(QStringLiteral("/dns-query"), resolve);

    // The update document; by default it offers nothing: every client is newer than it.
    _server->handle(kUpdatePath, [this](const HttpRequest&) {
        // Read on each request, so a version set after start() shows at the next check. With
        // "0.0.0" the text and the download address go out empty.
        const bool offers = _announcedVersion != QLatin1String("0.0.0");
        return HttpReply::json(Json{{"version", s(_announcedVersion)},
                                    {"forceUpdate", 0},
                                    {"body", offers ? "Faster start-up and fewer surprises." : ""},
                                    {"download_url", offers ? "https://download.korvel.test/korvel-setup.exe" : ""}});
    });
    // The More page lists only links marked needConnected.
    _server->handle(kMorePath, [origin](const HttpRequest&) {
        const auto link = [&origin](const char* text, const char* path) {
            return Json{
                {"text", text}, {"icon", ""}, {"link", s(origin + QString::fromLatin1(path))}, {"needConnected", true}};
        };
        return HttpReply::json(
            Json{{"groups", Json::array({Json{{"name", "Korvel demo"},
                                              {"list", Json::array({link("Service status", "/status"),
                                                                    link("Demo guide", "/guide")})}}})}});
    });
    // The reply that ipServices() pairs with IpInfo::fromMyIpJson, so its fields must stay
    // readable to that parser.
    _server->handle(kIpPath, [](const HttpRequest&) {
        return HttpReply::json(Json{{"ip", kDemoPublicIp}, {"cc", "JP"}});
    });
    // The TestUrl of the configuration: success is the bare 204 status with no body.
    _server->handle(QStringLiteral("/generate_204"), [](const HttpRequest&) { return HttpReply::text({}, 204); });

    // Both pages are built once and captured by value, so the handlers do not depend on these
    // locals.
    const QByteArray status =
        page(QStringLiteral("Korvel demo service"),
             QStringLiteral("<p>All demo nodes are online.</p><p>This service runs on your computer only.</p>"));
    const QByteArray guide = page(
        QStringLiteral("Demo guide"),
        QStringLiteral("<ol><li>Sign in with %1 / %2.</li><li>Wait for the subscription to load and press "
                       "Connect.</li><li>Browse plans and pay with Demo Pay: it completes at once.</li><li>Open a "
                       "ticket: the demo staff answers within seconds.</li></ol><p>Coupon DEMO10 takes 10% off; gift "
                       "card DEMO-GIFT adds 5.00 to your balance once.</p>")
            .arg(QString::fromLatin1(kDemoEmail), QString::fromLatin1(kDemoPassword)));
    // Invitation links land here too: their "#/register" part is a fragment, which browsers do not
    // send.
    _server->handle(QStringLiteral("/"),
                    [status](const HttpRequest&) { return HttpReply::text(status, 200, "text/html"); });
    _server->handle(QStringLiteral("/status"),
                    [status](const HttpRequest&) { return HttpReply::text(status, 200, "text/html"); });
    _server->handle(QStringLiteral("/guide"),
                    [guide](const HttpRequest&) { return HttpReply::text(guide, 200, "text/html"); });
    return true;
}

panel::ConfigSourceSettings DemoAddress::configSources() const
{
    panel::ConfigSourceSettings settings;
    // Without an origin url() would return bare paths, so the default settings are returned
    // instead.
    if (_origin.isEmpty()) {
        return settings;
    }
    settings.sources = {url(kConfigPath), DemoService::kConfigDnsName};
    settings.aliDnsEndpoint = url(QStringLiteral("/resolve"));
    settings.dnsPodEndpoint = url(QStringLiteral("/dns-query"));
    settings.cloudflareEndpoint = url(QStringLiteral("/dns-query"));
    // Must be the pair start() seals the payload with, or the client cannot open it.
    settings.cipher = kDemoCipher;
    return settings;
}

// Generated here from the origin and count, with no request to the service.
QByteArray DemoAddress::subscriptionConfig() const { return subscriptionYaml(_origin, _proxyCount); }

QList<panel::IpService> DemoAddress::ipServices() const
{
    if (_origin.isEmpty()) {
        return {};
    }
    return {panel::IpService{url(kIpPath), &IpInfo::fromMyIpJson}};
}

panel::UpdateSources DemoAddress::updateSources() const
{
    if (_origin.isEmpty()) {
        return {};
    }
    // The two DNS paths know no name but the configuration's; a lookup of another name there gets
    // Status 3.
    return panel::UpdateSources{url(QStringLiteral("/resolve")), url(QStringLiteral("/dns-query")), url(kUpdatePath)};
}

QString DemoService::subscriptionUrl() const
{
    // The server is checked first, since before start() the token is still empty.
    return _server ? _server->url(kSubscribePath + QStringLiteral("?token=") + _state->subscribeToken) : QString();
}

// The empty result before start() passes through address() and triggers the empty-origin checks in
// DemoAddress.
QString DemoService::origin() const { return _server ? _server->origin() : QString(); }

QString DemoService::apiBase() const { return _server ? _server->apiBase() : QString(); }

} // namespace korvel::demo
