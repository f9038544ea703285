/*
 * Holds the fixed content of the demo service and builds the replies made from it: the plan
 * catalogue, notices, help articles, automatic support answers and the subscription file. The
 * functions keep no state and return fresh values, so the same arguments always give the same
 * result. Plans are looked up by id, then priced and measured in months by the same period keys.
 * The subscription starts from a table of named nodes, adds numbered ones up to the count asked
 * for, and lists the same names in its proxy groups.
 */
#include "demo_service/demo_data.h"

#include <QStringList>

namespace korvel::demo {
namespace {

// A price that is not set becomes null, which marks the period as not on sale; 0 would read as
// free.
Json price(const std::optional<qint64>& cents) { return cents ? Json(*cents) : Json(); }

// Holds bare pointers and owns no text. The table entries point to string literals, while
// subscriptionYaml points its extra nodes at local byte arrays that must live until nodeYaml
// returns.
struct Node {
    const char* name;
    const char* type;
    const char* server;
    int port;
};

// Server names under ".test", a name that never resolves: the stand-in core only needs them to be well formed.
const Node kNodes[] = {
    {"Hong Kong 01", "ss", "hk1.nodes.korvel.test", 18001},
    {"Hong Kong 02", "trojan", "hk2.nodes.korvel.test", 18002},
    {"Hong Kong 03", "vmess", "hk3.nodes.korvel.test", 18003},
    {"Japan 01", "trojan", "jp1.nodes.korvel.test", 18011},
    {"Japan 02", "ss", "jp2.nodes.korvel.test", 18012},
    {"Japan 03", "vmess", "jp3.nodes.korvel.test", 18013},
    {"Singapore 01", "trojan", "sg1.nodes.korvel.test", 18021},
    {"Singapore 02", "ss", "sg2.nodes.korvel.test", 18022},
    {"United States 01", "vmess", "us1.nodes.korvel.test", 18031},
    {"United States 02", "trojan", "us2.nodes.korvel.test", 18032},
    {"United Kingdom 01", "ss", "uk1.nodes.korvel.test", 18041},
    {"Germany 01", "trojan", "de1.nodes.korvel.test", 18051},
};

// Writes one list entry under "proxies:", so the indentation in these strings is part of the YAML
// structure. The index counts from 0 but shows up counted from 1, so index 0 gets the password
// "demo-secret-01". Any type other than ss or trojan is written with the vmess fields.
QString nodeYaml(const Node& node, int index)
{
    QString out =
        QStringLiteral("  - name: \"%1\"\n    type: %2\n    server: %3\n    port: %4\n")
            .arg(QString::fromLatin1(node.name), QString::fromLatin1(node.type), QString::fromLatin1(node.server))
            .arg(node.port);
    const QString secret = QStringLiteral("demo-secret-%1").arg(index + 1, 2, 10, QLatin1Char('0'));
    const QString type = QString::fromLatin1(node.type);
    if (type == u"ss") {
        out += QStringLiteral("    cipher: chacha20-ietf-poly1305\n    password: \"%1\"\n    udp: true\n").arg(secret);
    } else if (type == u"trojan") {
        out += QStringLiteral("    password: \"%1\"\n    sni: %2\n    udp: true\n")
                   .arg(secret, QString::fromLatin1(node.server));
    } else {
        // The last group of a UUID has 12 digits: ten zeros here plus the two-digit number. That
        // holds up to index 98. Only table entries take this branch, since the generated nodes are
        // all ss.
        out += QStringLiteral("    uuid: 5d3c1a2b-7e4f-4a6b-9c8d-0000000000%1\n    alterId: 0\n    cipher: auto\n"
                              "    network: ws\n    ws-opts:\n      path: /ws\n")
                   .arg(index + 1, 2, 10, QLatin1Char('0'));
    }
    return out;
}

} // namespace

// Prices are in cents, and a price left unset means the plan is not sold for that period. Ids
// start at 1 because 0 stands for "no plan" in the account. The order here is the order in which
// the plan route lists them. The amounts of traffic and devices in the descriptions are plain text
// and must be kept in step with the fields.
QList<DemoPlan> demoPlans()
{
    DemoPlan starter;
    starter.id = 1;
    starter.name = QStringLiteral("Starter");
    starter.transferGb = 100;
    starter.deviceLimit = 2;
    starter.content = QStringLiteral("<p>100 GB every month</p><p>2 devices at once</p><p>All regions</p>");
    starter.month = 599;
    starter.quarter = 1699;
    starter.year = 5999;
    starter.reset = 299;

    DemoPlan standard;
    standard.id = 2;
    standard.name = QStringLiteral("Standard");
    standard.transferGb = 300;
    standard.deviceLimit = 5;
    standard.content =
        QStringLiteral("<p>300 GB every month</p><p>5 devices at once</p><p>All regions, streaming unlocked</p>");
    standard.month = 999;
    standard.quarter = 2799;
    standard.halfYear = 5399;
    standard.year = 9999;
    standard.reset = 499;

    DemoPlan premium;
    premium.id = 3;
    premium.name = QStringLiteral("Premium");
    premium.transferGb = 1000;
    premium.deviceLimit = 10;
    premium.content =
        QStringLiteral("<p>1 TB every month</p><p>10 devices at once</p><p>Priority nodes and support</p>");
    premium.month = 1999;
    premium.year = 19999;
    premium.reset = 999;

    DemoPlan pack;
    pack.id = 4;
    pack.name = QStringLiteral("Traffic Pack 50 GB");
    pack.transferGb = 50;
    pack.deviceLimit = 3;
    pack.content = QStringLiteral("<p>50 GB that never expire</p><p>3 devices at once</p>");
    // The only price of this plan is the one-time one. monthsOf gives 0 for that period, so fulfil
    // sets no end date, as the description promises.
    pack.onetime = 499;

    return {starter, standard, premium, pack};
}

// The catalogue is built anew for each call and the match is returned as a copy, so the result
// does not depend on the temporary list. An unknown id, including 0, gives no plan.
std::optional<DemoPlan> findPlan(qint64 id)
{
    for (const DemoPlan& plan : demoPlans()) {
        if (plan.id == id) {
            return plan;
        }
    }
    return std::nullopt;
}

// Gives no price both for an unknown key and for a period the plan does not offer, so a caller
// cannot tell the two apart. A period added here also needs a length in monthsOf, or an order for
// it would be taken as one without an end.
std::optional<qint64> priceFor(const DemoPlan& plan, const QString& period)
{
    if (period == u"month_price") {
        return plan.month;
    }
    if (period == u"quarter_price") {
        return plan.quarter;
    }
    if (period == u"half_year_price") {
        return plan.halfYear;
    }
    if (period == u"year_price") {
        return plan.year;
    }
    if (period == u"onetime_price") {
        return plan.onetime;
    }
    if (period == u"reset_price") {
        return plan.reset;
    }
    return std::nullopt;
}

// The 0 at the end covers one-time purchases, traffic resets and unknown keys alike. fulfil deals
// with resets before it calls this, and reads 0 as a plan that never ends.
int monthsOf(const QString& period)
{
    if (period == u"month_price") {
        return 1;
    }
    if (period == u"quarter_price") {
        return 3;
    }
    if (period == u"half_year_price") {
        return 6;
    }
    if (period == u"year_price") {
        return 12;
    }
    return 0;
}

// The allowance is sent in gigabytes, as stored in the catalogue, while the account's own limit is
// in bytes. The id doubles as the sort key, so the sort order follows the ids. Periods that
// priceFor does not know, two and three years, are always null.
Json planRow(const DemoPlan& plan, qint64 createdAt)
{
    return Json{{"id", plan.id},
                {"group_id", 1},
                {"transfer_enable", plan.transferGb},
                {"device_limit", plan.deviceLimit},
                {"name", s(plan.name)},
                {"speed_limit", nullptr},
                {"show", 1},
                {"sort", plan.id},
                {"renew", 1},
                {"content", s(plan.content)},
                {"month_price", price(plan.month)},
                {"quarter_price", price(plan.quarter)},
                {"half_year_price", price(plan.halfYear)},
                {"year_price", price(plan.year)},
                {"two_year_price", nullptr},
                {"three_year_price", nullptr},
                {"onetime_price", price(plan.onetime)},
                {"reset_price", price(plan.reset)},
                {"reset_traffic_method", nullptr},
                {"capacity_limit", nullptr},
                {"created_at", createdAt},
                {"updated_at", createdAt}};
}

// Dates are counted back from the time passed in, so the notices look recent whenever the demo
// runs: 12 hours, 3 days and 10 days old. They are listed newest first, with the highest id on
// top.
Json demoNotices(qint64 nowSecs)
{
    const auto notice = [](qint64 id, const char* title, const char* content, qint64 at) {
        return Json{{"id", id},         {"title", title},     {"content", content},
                    {"show", 1},        {"img_url", nullptr}, {"tags", Json::array({"VavoViriz"})},
                    {"created_at", at}, {"updated_at", at}};
    };
    constexpr qint64 day = 86'400;
    return Json::array({
        notice(3, "Welcome to the Korvel demo",
               "<p>This is a local demo service. Nothing here costs money and no traffic leaves your computer.</p>"
               "<p>Try the plans, tickets and knowledge base as you would with the real service.</p>",
               nowSecs - day / 2),
        notice(2, "New nodes in Singapore",
               "<p>Two new Singapore nodes are online. Update your subscription to see them.</p>", nowSecs - 3 * day),
        notice(1, "Scheduled maintenance",
               "<p>The Germany node will be restarted on Sunday at 03:00 UTC for about ten minutes.</p>",
               nowSecs - 10 * day),
    });
}

// Each entry is filled by position: id, category, title, then body. Reordering the members of
// DemoArticle would put texts in the wrong fields without a compile error, as three of them are
// strings.
QList<DemoArticle> demoArticles()
{
    return {
        {1, QStringLiteral("Getting started"), QStringLiteral("How to connect"),
         QStringLiteral("<p>Sign in, wait for the subscription to load, then press <b>Connect</b> on the "
                        "dashboard.</p><p>The client sets the system proxy for you; disconnect to remove it.</p>")},
        {2, QStringLiteral("Getting started"), QStringLiteral("Choosing a node"),
         QStringLiteral("<p>Open <b>Proxies</b> and pick a node in the <b>Proxy</b> group, or let <b>Auto</b> pick the "
                        "fastest one.</p><p>Run a delay test to compare the nodes.</p>")},
        {3, QStringLiteral("Billing"), QStringLiteral("Paying for a plan"),
         QStringLiteral("<p>Choose a plan and a period, then pay. In the demo, <b>Demo Pay</b> completes at once and "
                        "your plan changes right away.</p>")},
        {4, QStringLiteral("Billing"), QStringLiteral("Resetting your traffic"),
         QStringLiteral("<p>When your monthly traffic runs out before the period ends, buy the traffic reset of "
                        "your plan: your used traffic starts again from zero.</p>")},
        {5, QStringLiteral("Troubleshooting"), QStringLiteral("Sites do not open"),
         QStringLiteral("<p>Run a delay test and switch to a node with a low delay.</p><p>If nothing works, update "
                        "the subscription and reconnect.</p>")},
    };
}

// Picks a ready-made answer by looking for keywords in the subject and message together. The
// groups are tried in order and the first hit wins, so "Payment is slow" gets the billing answer,
// not the one about speed. A text without any keyword gets the general reply.
QString staffAnswer(const QString& subject, const QString& message)
{
    // The text is lowercased once, so the keywords must be written in lower case to match. The
    // space keeps the end of the subject and the start of the message from forming a word
    // together.
    const QString text = (subject + u' ' + message).toLower();
    const auto mentions = [&text](std::initializer_list<const char*> words) {
        for (const char* word : words) {
            // Matches parts of words too: "pay" finds "payment" and "connect" finds "disconnect".
            // A short new keyword can therefore catch more messages than intended.
            if (text.contains(QString::fromLatin1(word))) {
                return true;
            }
        }
        return false;
    };
    if (mentions({"pay", "order", "refund", "charge", "invoice"})) {
        return QStringLiteral("Thanks for writing. Your orders are listed under Orders; a paid order changes your "
                              "plan at once. In the demo no real money is ever charged.");
    }
    if (mentions({"slow", "speed", "lag", "delay"})) {
        return QStringLiteral("Sorry about the speed. Please run a delay test and pick the node with the lowest "
                              "delay, or choose the Auto group.");
    }
    if (mentions({"connect", "cannot", "can't", "not work", "error", "fail"})) {
        return QStringLiteral("Please update your subscription and reconnect. If it still fails, tell us which node "
                              "you use and what the client shows.");
    }
    return QStringLiteral("Thanks for contacting Korvel support. We have received your message and will help you "
                          "shortly. (This is the demo's automatic answer.)");
}

QString withdrawalAnswer(const QString& method)
{
    return QStringLiteral("Your withdrawal request by %1 has been received. Demo withdrawals are approved at once; "
                          "no money is sent.")
        .arg(method);
}

// The table's 12 names always come first, even for a smaller count, so nodeCount can only add
// nodes. A count of 14 adds "Node 0013" and "Node 0014"; 0 or a negative count adds none.
QStringList subscriptionNodeNames(int nodeCount)
{
    QStringList names;
    for (const Node& node : kNodes) {
        names << QString::fromLatin1(node.name);
    }
    for (int i = static_cast<int>(names.size()) + 1; i <= nodeCount; ++i) {
        names << QStringLiteral("Node %1").arg(i, 4, 10, QLatin1Char('0'));
    }
    return names;
}

// Writes the proxies first and then the groups that refer to them by name. One index runs through
// both loops, so the entry written for a position has the same name as that position in the name
// list.
QByteArray subscriptionYaml(const QString& origin, int nodeCount)
{
    // The header ends with "proxies:" so that the node entries can follow directly; a setting
    // added after it would break the list.
    QString out = QStringLiteral("# Korvel demo subscription\n"
                                 "mixed-port: 7890\n"
                                 "allow-lan: false\n"
                                 "mode: rule\n"
                                 "log-level: info\n"
                                 "proxies:\n");
    int index = 0;
    for (const Node& node : kNodes) {
        out += nodeYaml(node, index++);
    }
    const QStringList names = subscriptionNodeNames(nodeCount);
    // Continues where the table loop stopped, at index 12. That node is "Node 0013" with server
    // n13.nodes.korvel.test and port 20012.
    for (; index < names.size(); ++index) {
        // These two arrays must stay named variables or otherwise last through the call below,
        // because Node keeps only pointers to their bytes.
        const QByteArray name = names[index].toLatin1();
        const QByteArray server = QStringLiteral("n%1.nodes.korvel.test").arg(index + 1).toLatin1();
        out += nodeYaml(Node{name.constData(), "ss", server.constData(), 20000 + index}, index);
    }
    QStringList quoted;
    for (const QString& name : names) {
        // Names are quoted but not escaped, so a quotation mark inside a node name would break the
        // YAML.
        quoted << u'"' + name + u'"';
    }
    const QString members = quoted.join(QStringLiteral(", "));
    // The full node list goes into both Proxy and Auto, and the origin into the address Auto uses
    // for its delay test. Streaming names three nodes literally; renaming one of them in the table
    // without changing it here would leave the group pointing at a proxy that does not exist.
    out += QStringLiteral("proxy-groups:\n"
                          "  - name: Proxy\n"
                          "    type: select\n"
                          "    proxies: [Auto, %1, DIRECT]\n"
                          "  - name: Auto\n"
                          "    type: url-test\n"
                          "    url: %2/generate_204\n"
                          "    interval: 300\n"
                          "    tolerance: 50\n"
                          "    proxies: [%1]\n"
                          "  - name: Streaming\n"
                          "    type: select\n"
                          "    proxies: [Proxy, \"Japan 01\", \"Singapore 01\", \"United States 01\"]\n")
               .arg(members, origin);
    // Rules are tried from top to bottom and the first match decides, so the catch-all MATCH has
    // to stay last. The no-resolve mark keeps the address rules from triggering a name lookup for
    // requests that carry only a host name.
    out += QStringLiteral("rules:\n"
                          "  - DOMAIN-SUFFIX,local,DIRECT\n"
                          "  - DOMAIN-SUFFIX,korvel.test,DIRECT\n"
                          "  - IP-CIDR,127.0.0.0/8,DIRECT,no-resolve\n"
                          "  - IP-CIDR,10.0.0.0/8,DIRECT,no-resolve\n"
                          "  - IP-CIDR,192.168.0.0/16,DIRECT,no-resolve\n"
                          "  - DOMAIN-KEYWORD,netflix,Streaming\n"
                          "  - DOMAIN-KEYWORD,youtube,Streaming\n"
                          "  - MATCH,Proxy\n");
    return out.toUtf8();
}

} // namespace korvel::demo
