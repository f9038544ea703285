// The connections view's state and texts: masking and the row and detail texts (tables), and the live list read
// from the stand-in core as a process, filtered, closed one by one and all at once, with answers of a stopped poll
// dropped.

#include "actions_fixture.h"

#include "pages/home/connections_controller.h"

namespace korvel::home {
namespace {

using actions::testing::ActionsFixture;
using actions::testing::awaitTask;
using actions::testing::kWaitMs;

// Fills in only the fields that make up a connection's target and leaves the others at their
// defaults. All connections built here share the id 1, so they cannot be told apart by id.
TrackerInfo connection(const QString& network, const QString& host, const QString& ip, const QString& port)
{
    TrackerInfo info;
    info.id = QStringLiteral("1");
    info.metadata.network = network;
    info.metadata.host = host;
    info.metadata.destinationIP = ip;
    info.metadata.destinationPort = port;
    return info;
}

TEST(ConnectionTextsTest, TargetsAreMaskedExceptPrivateAddresses)
{
    struct Case {
        const char* label;
        TrackerInfo info;
        QString expected;
    };
    const Case cases[] = {
        {"private, no host", connection("udp", "", "192.168.1.1", "53"), QStringLiteral("udp://192.168.1.1:53")},
        {"nothing but the network", connection("tcp", "", "", ""), QStringLiteral("tcp://")},
        {"only a port", connection("tcp", "", "", "80"), QStringLiteral("tcp://:80")},
        {"loopback", connection("tcp", "", "127.0.0.1", "7890"), QStringLiteral("tcp://127.0.0.1:7890")},
        {"ten net", connection("tcp", "", "10.1.2.3", ""), QStringLiteral("tcp://10.1.2.3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(maskedListDesc(c.info), c.expected);
    }
    // A public host and address keep only a part each; neither appears whole.
    const QString masked = maskedListDesc(connection("tcp", "www.example.com", "93.184.216.34", "443"));
    // These checks name what has to stay (network and port) and what must not show (the middle of
    // host and address), without fixing the exact form of the mask.
    EXPECT_TRUE(masked.startsWith(QStringLiteral("tcp://"))) << masked.toStdString();
    EXPECT_TRUE(masked.endsWith(QStringLiteral(":443"))) << masked.toStdString();
    EXPECT_FALSE(masked.contains(QStringLiteral("example"))) << masked.toStdString();
    EXPECT_FALSE(masked.contains(QStringLiteral("184.216"))) << masked.toStdString();
}

TEST(ConnectionTextsTest, SourceTextAndDetailRows)
{
    // Rows and expected labels are taken from the same texts, so the test checks the order of the
    // rows and not their wording.
    const l10n::AppLocalizations& texts = l10n::AppLocalizations::load({QStringLiteral("en"), {}, {}});
    // The host is left empty, so the destination row further down has to fall back to the address.
    TrackerInfo info = connection("tcp", "", "192.168.1.9", "443");
    info.upload = 1024;
    info.download = 2048;
    info.rule = QStringLiteral("DomainSuffix");
    info.rulePayload = QStringLiteral("example.com");
    info.metadata.sourceIP = QStringLiteral("127.0.0.1");
    info.metadata.sourcePort = QStringLiteral("5000");
    info.metadata.process = QStringLiteral("browser.exe");
    info.metadata.uid = 12;
    info.metadata.dnsMode = DnsMode::fakeIp;
    info.start = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));

    const Traffic traffic{1024, 2048};
    // The traffic part is built with desc() itself: the test fixes how the parts are joined, not
    // how sizes are written.
    EXPECT_EQ(connectionSourceText(info), QStringLiteral("browser.exe(12) · ") + traffic.desc());
    // With neither a process nor a uid, the separator has to go as well, leaving the traffic
    // alone.
    info.metadata.process.clear();
    info.metadata.uid = 0;
    EXPECT_EQ(connectionSourceText(info), traffic.desc());

    // The labels are kept in a list because a QMap sorts by key and would lose the order of the
    // rows; the map serves only for looking up values.
    QStringList labels;
    QMap<QString, QString> values;
    for (const QPair<QString, QString>& row : connectionDetailRows(info, texts)) {
        labels.append(row.first);
        values.insert(row.first, row.second);
    }
    const QStringList expected{texts.creationTime(), texts.networkType(), texts.rule(),     texts.source(),
                               texts.destination(),  texts.upload(),      texts.download(), texts.dnsMode()};
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(values.value(texts.creationTime()), QStringLiteral("2026-01-02 03:04:05"));
    // The payload follows its rule in parentheses.
    EXPECT_EQ(values.value(texts.rule()), QStringLiteral("DomainSuffix(example.com)"));
    EXPECT_EQ(values.value(texts.source()), QStringLiteral("127.0.0.1:5000"));
    EXPECT_EQ(values.value(texts.destination()), QStringLiteral("192.168.1.9:443"));
    EXPECT_EQ(values.value(texts.dnsMode()), QStringLiteral("fakeIp"));
}

class ConnectionsControllerTest : public ActionsFixture {
protected:
    // Connects and starts the listener, and comes first in each test that uses it. It returns void
    // because the ASSERT macros require that.
    void listen()
    {
        connectWithSubscription();
        ASSERT_TRUE(awaitTask(controller->startListener(), kWaitMs));
    }

    QStringList shownIds(const ConnectionsController& c)
    {
        QStringList ids;
        for (const TrackerInfo& info : c.shown()) {
            ids.append(info.id);
        }
        return ids;
    }
};

TEST_F(ConnectionsControllerTest, APollAppliesTheCoresConnectionsOnlyWhileCurrent)
{
    listen();
    ConnectionsController connections(*controller);
    // The predicate says the poll is no longer current, so the answer that arrives is dropped and
    // the list stays empty.
    awaitTask(connections.poll([] { return false; }), kWaitMs);
    EXPECT_TRUE(connections.shown().isEmpty());

    int changes = 0;
    // Connected only after the dropped poll, so the count covers just the poll that is applied,
    // which has to signal exactly once.
    QObject::connect(&connections, &ConnectionsController::stateChanged, [&] { ++changes; });
    awaitTask(connections.poll([] { return true; }), kWaitMs);
    EXPECT_EQ(connections.shown().size(), 3);
    EXPECT_EQ(changes, 1);
}

TEST_F(ConnectionsControllerTest, KeywordsAndSearchFilterTheList)
{
    listen();
    ConnectionsController connections(*controller);
    awaitTask(connections.refresh(), kWaitMs);
    ASSERT_EQ(connections.shown().size(), 3);

    // Keywords narrow the list together: the first alone leaves one connection, and adding one
    // that matches nothing leaves none.
    connections.setKeywords({QStringLiteral("browser.exe")});
    EXPECT_EQ(connections.shown().size(), 1);
    connections.setKeywords({QStringLiteral("browser.exe"), QStringLiteral("nowhere")});
    EXPECT_TRUE(connections.shown().isEmpty());
    // Filtering hides rows without discarding them: all three are back with no further read from
    // the core.
    connections.setKeywords({});
    EXPECT_EQ(connections.shown().size(), 3);

    // Blanks around the query are ignored, or this would find nothing.
    connections.setQuery(QStringLiteral("  API.example  "));
    EXPECT_EQ(connections.shown().size(), 1);
    connections.setQuery(QString());
    EXPECT_EQ(connections.shown().size(), 3);
}

TEST_F(ConnectionsControllerTest, ClosingReadsTheListAgainAndAFailedCloseDoesNot)
{
    listen();
    ConnectionsController connections(*controller);
    // The list was not read beforehand, so the three rows can only come from the read that follows
    // a successful close.
    awaitTask(connections.closeConnection(QStringLiteral("c0ffee00-0000-4000-8000-000000000000")), kWaitMs);
    EXPECT_EQ(connections.shown().size(), 3);

    // A fresh controller starts with an empty list, so an unwanted read after the failed close
    // would show up as rows.
    ConnectionsController other(*controller);
    writeControl(Json{{"error", {{"closeConnection", {{"code", "x"}, {"message", "refused"}}}}}});
    EXPECT_NO_THROW(awaitTask(other.closeConnection(QStringLiteral("nope")), kWaitMs));
    EXPECT_TRUE(other.shown().isEmpty());

    // The scripted error covers closeConnection only, so closing all succeeds and the list is
    // read.
    awaitTask(other.closeAll(), kWaitMs);
    EXPECT_EQ(other.shown().size(), 3);
}

TEST_F(ConnectionsControllerTest, AFailedReadKeepsTheList)
{
    listen();
    ConnectionsController connections(*controller);
    awaitTask(connections.refresh(), kWaitMs);
    // The list is filled first and only then does reading it fail. The poll is current, so the
    // rows are kept because of the error and not because the answer was dropped.
    writeControl(Json{{"error", {{"getConnections", {{"code", "x"}, {"message", "gone"}}}}}});
    EXPECT_NO_THROW(awaitTask(connections.poll([] { return true; }), kWaitMs));
    EXPECT_EQ(connections.shown().size(), 3);
}

} // namespace
} // namespace korvel::home
