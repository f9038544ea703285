/*
 * Checks how records sent by the core become client records, and how groups, delays, connections
 * and logs are then picked, sorted, filtered and described. Readers fill in many missing values
 * and cut fractions, but throw on a missing required value or an unknown name, with the exception
 * type telling the cases apart. ConnectionsReader is the exception to throwing: it drops the bad
 * entry, keeps the rest and remembers between polls what it has reported. The connection helper
 * builds the core's form of a connection, which the tracker, reader and filter tests share.
 */
#include "models/core_records.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace korvel {
namespace {

Json json(const char* text) { return parseJson(QString::fromUtf8(text)); }

TEST(Group, ReadsTheCoreGroupLeniently)
{
    // The missing icon is read as an empty string, and the entries of "all" keep an absent "now"
    // apart from a given one.
    const Group g = readRecord<Group>(json(R"({"type": "URLTest", "name": "Auto", "now": "HK",
        "all": [{"name": "HK", "type": "Shadowsocks"}, {"name": "Sub", "type": "Selector", "now": "JP"}]})"));
    EXPECT_EQ(g.type, GroupType::URLTest);
    EXPECT_EQ(g.icon, QString());
    EXPECT_EQ(g.all, (QList<Proxy>{{"HK", "Shadowsocks", std::nullopt}, {"Sub", "Selector", QStringLiteral("JP")}}));
    // The type is written as url-test though it came as URLTest. The reader takes both spellings,
    // which is what lets the next line read the group back equal.
    EXPECT_EQ(toJson(g)["type"], Json("url-test"));
    EXPECT_EQ(readRecord<Group>(toJson(g)), g);

    // Group types are matched without regard to case or hyphen, and both Selector and select name
    // the same type.
    struct Case {
        const char* type;
        GroupType expected;
    } cases[] = {{"Selector", GroupType::Selector},        {"select", GroupType::Selector},
                 {"LOAD-BALANCE", GroupType::LoadBalance}, {"urltest", GroupType::URLTest},
                 {"Fallback", GroupType::Fallback},        {"relay", GroupType::Relay}};
    for (const auto& c : cases) {
        // There is no "all" here and the icon is null: neither is an error, and both end up empty.
        Json j{{"type", c.type}, {"name", "G"}, {"icon", nullptr}};
        const Group read = readRecord<Group>(j);
        EXPECT_EQ(read.type, c.expected) << c.type;
        EXPECT_TRUE(read.all.isEmpty());
        EXPECT_EQ(read.icon, QString());
    }
    // A type that is not a group raises UnimplementedError, while a missing type or name raises
    // TypeError.
    EXPECT_THROW(readRecord<Group>(json(R"({"type": "Direct", "name": "G"})")), UnimplementedError);
    EXPECT_THROW(readRecord<Group>(json(R"({"name": "G"})")), TypeError);
    EXPECT_THROW(readRecord<Group>(json(R"({"type": "select"})")), TypeError);
}

TEST(Group, CurrentSelectedName)
{
    // Sets only the two fields the selection depends on and leaves the rest at their defaults.
    const auto group = [](GroupType type, std::optional<QString> now) {
        Group g;
        g.type = type;
        g.now = std::move(now);
        return g;
    };
    // For URLTest the choice of the core wins: now "B" beats the stored "A", which is used only
    // when now is empty. A Selector turns this round: the stored name wins, and now fills in when
    // nothing is stored. With neither, the result is empty.
    struct Case {
        Group group;
        const char* stored;
        const char* expected;
    } cases[] = {
        {group(GroupType::URLTest, "B"), "A", "B"},         {group(GroupType::URLTest, ""), "A", "A"},
        {group(GroupType::Fallback, std::nullopt), "", ""}, {group(GroupType::Selector, "B"), "A", "A"},
        {group(GroupType::Selector, "B"), "", "B"},         {group(GroupType::Selector, std::nullopt), "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.group.getCurrentSelectedName(QString::fromLatin1(c.stored)), QString::fromLatin1(c.expected))
            << enumName(c.group.type).toStdString() << " " << c.stored;
    }

    Group a, b;
    a.name = QStringLiteral("Proxy");
    b.name = QStringLiteral("proxy");
    // Names are compared with case, so "proxy" standing first in the list is passed over.
    EXPECT_EQ(getGroup({b, a}, QStringLiteral("Proxy")), a);
    EXPECT_FALSE(getGroup({b}, QStringLiteral("PROXY")).has_value());
}

TEST(ProxiesData, RequiresProxiesAndNames)
{
    // Each proxy stays raw JSON, so a group with members and a plain entry such as DIRECT fit in
    // the same map. The names in "all" carry the order.
    const ProxiesData data = readRecord<ProxiesData>(
        json(R"({"proxies": {"GLOBAL": {"type": "Selector", "all": ["DIRECT"]}, "DIRECT": {"type": "Direct"}},
                 "all": ["GLOBAL", "DIRECT"]})"));
    EXPECT_EQ(data.all, (QList<QString>{"GLOBAL", "DIRECT"}));
    EXPECT_EQ(data.proxies.value("GLOBAL")["all"], Json::array({"DIRECT"}));
    EXPECT_EQ(readRecord<ProxiesData>(toJson(data)), data);
    // The map may be empty but the list of names must be there, and each name must be a string.
    EXPECT_THROW(readRecord<ProxiesData>(json(R"({"proxies": {}})")), TypeError);
    EXPECT_THROW(readRecord<ProxiesData>(json(R"({"proxies": {}, "all": [1]})")), TypeError);
}

TEST(Delay, SortOrder)
{
    // The fraction is cut, not rounded: 120.9 gives 120. A missing value stays absent and does not
    // turn into 0, which sorts differently from a measured delay.
    const Delay d = readRecord<Delay>(json(R"({"name": "HK", "url": "http://t", "value": 120.9})"));
    EXPECT_EQ(d.value, 120);
    EXPECT_FALSE(readRecord<Delay>(json(R"({"name": "HK", "url": "http://t"})")).value.has_value());

    // Measured delays come first, the smallest in front, then 0, then the negative ones, so 0 and
    // -1 do not pass for the fastest. Of the two entries at 120, the one holding true goes first.
    QList<DelayState> states{{120, false}, {0, false}, {-1, false}, {35, false}, {120, true}};
    std::stable_sort(states.begin(), states.end(),
                     [](const DelayState& a, const DelayState& b) { return a.compareTo(b) < 0; });
    EXPECT_EQ(states, (QList<DelayState>{{35, false}, {120, true}, {120, false}, {0, false}, {-1, false}}));
    // Two negative values are ordered by number, and equal states give 0, as a sort needs for a
    // consistent order.
    EXPECT_EQ((DelayState{-5, false}).compareTo({-1, false}), -1);
    EXPECT_EQ((DelayState{7, true}).compareTo({7, true}), 0);
}

TEST(Traffic, KeepsNumbersAsReadAndDescribesThem)
{
    // A missing direction counts as 0, and 1.5 keeps its fraction here, unlike the delay above.
    const Traffic t = readRecord<Traffic>(json(R"({"up": 1.5})"));
    EXPECT_EQ(t, (Traffic{1.5, 0}));
    EXPECT_EQ(readRecord<Traffic>(json(R"({"up": 1, "down": 2})")),
              readRecord<Traffic>(json(R"({"up": 1.0, "down": 2.0})")));
    // Equal records must have equal hashes or lookups in a QHash would miss them, so 1 and 1.0 may
    // not differ.
    EXPECT_EQ(qHash(Traffic{1, 2}), qHash(Traffic{1.0, 2.0}));
    // The step is 1024: 1536 / 1024 = 1.5KB, while 300 stays in bytes. A whole result is shown
    // without a fraction, as in 1MB.
    EXPECT_EQ((Traffic{1536, 300}).desc(), QStringLiteral("1.5KB ↑ 300B ↓"));
    EXPECT_EQ((Traffic{0, 1048576}).desc(), QStringLiteral("0B ↑ 1MB ↓"));
}

// What the client writes of a core record reads back equal (a provider's usage figures are written in the
// client's own form, which the core reader does not take, so that one is left out).
TEST(CoreRecords, WrittenFormsReadBackEqual)
{
    // A generic lambda sees the record as a const reference; the decay gives the plain type that
    // readRecord is called with.
    const auto same = [](const auto& record) {
        using R = std::decay_t<decltype(record)>;
        // Goes through the dumped text and not just the Json value, so anything lost in writing or
        // parsing shows up too.
        EXPECT_EQ(readRecord<R>(parseJson(dumpJson(toJson(record)))), record) << toString(record).toStdString();
    };
    same(Delay{QStringLiteral("HK"), QStringLiteral("http://t"), 120});
    same(Delay{QStringLiteral("HK"), QStringLiteral("http://t"), std::nullopt});
    same(Traffic{1.5, 2048});
    same(Proxy{QStringLiteral("Auto"), QStringLiteral("URLTest"), QStringLiteral("HK")});
    Metadata m;
    m.uid = 1000;
    m.dnsMode = DnsMode::fakeIp;
    m.host = QStringLiteral("example.com");
    m.sourceGeoIP = {QStringLiteral("CN")};
    same(m);
    same(ExternalProvider{QStringLiteral("sub"), QStringLiteral("Proxy"), QStringLiteral("/p/sub.yaml"), 3,
                          std::nullopt, QStringLiteral("HTTP"), QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC)});
    // This date is given without Qt::UTC and so is local time, while the one above is UTC; both
    // must come back as the same instant.
    same(ExternalProvider{QStringLiteral("r"), QStringLiteral("Rule"), std::nullopt, 0, std::nullopt,
                          QStringLiteral("File"), QDateTime(QDate(2024, 5, 1), QTime(12, 0))});
}

// Holds the awkward parts of a core answer on purpose: a fractional upload, a start with
// nanoseconds and an offset, a null list, and metadata fields left out. An unknown dnsMode makes
// the entry unreadable while its id stays intact.
Json connection(const char* id, const char* dnsMode = "normal")
{
    return Json{{"id", id},
                {"upload", 10.7},
                {"download", 20},
                {"start", "2024-05-01T12:34:56.123456789+08:00"},
                {"metadata",
                 {{"network", "tcp"},
                  {"host", "example.com"},
                  {"destinationIP", "93.184.216.34"},
                  {"destinationPort", "443"},
                  {"dnsMode", dnsMode},
                  {"process", "curl"},
                  {"uid", 1000},
                  {"sourceGeoIP", nullptr}}},
                {"chains", {"HK", "Proxy"}},
                {"rule", "Match"},
                {"rulePayload", ""}};
}

TEST(TrackerInfo, ReadsTheCoreConnection)
{
    const TrackerInfo t = readRecord<TrackerInfo>(connection("c1", "fake-ip"));
    EXPECT_EQ(t.upload, 10);
    // 12:34:56 at +08:00 is 04:34:56 in UTC, and the nanoseconds are cut to 123 milliseconds.
    EXPECT_EQ(t.start, QDateTime(QDate(2024, 5, 1), QTime(4, 34, 56, 123), Qt::UTC));
    EXPECT_EQ(t.start.timeSpec(), Qt::UTC);
    EXPECT_EQ(t.metadata.dnsMode, DnsMode::fakeIp);
    EXPECT_EQ(t.metadata.sourceIP, QString());
    EXPECT_TRUE(t.metadata.sourceGeoIP.isEmpty());
    EXPECT_FALSE(t.downloadSpeed.has_value());
    EXPECT_EQ(toJson(t)["start"], Json("2024-05-01T04:34:56.123Z"));
    EXPECT_EQ(readRecord<TrackerInfo>(toJson(t)), t);

    // The hyphen counts here: fakeip is refused, though group types are read with or without
    // theirs.
    EXPECT_THROW(readRecord<TrackerInfo>(connection("c1", "fakeip")), InvalidArgument);
    // A missing start raises TypeError and an unreadable one FormatError, so the two can be told
    // apart.
    Json noStart = connection("c1");
    noStart.erase("start");
    EXPECT_THROW(readRecord<TrackerInfo>(noStart), TypeError);
    Json badStart = connection("c1");
    badStart["start"] = "soon";
    EXPECT_THROW(readRecord<TrackerInfo>(badStart), FormatError);
}

TEST(TrackerInfo, ProgressText)
{
    // A uid of 0 is left out of the text, any other follows in brackets, even when there is no
    // process name. Blanks after the name are trimmed, so "P  " gives "P".
    struct Case {
        const char* process;
        qint64 uid;
        const char* expected;
    } cases[] = {{"P", 0, "P"}, {"P", 1000, "P(1000)"}, {"", 5, "(5)"}, {"P  ", 0, "P"}, {"", 0, ""}};
    for (const auto& c : cases) {
        TrackerInfo t;
        t.metadata.process = QString::fromLatin1(c.process);
        t.metadata.uid = c.uid;
        EXPECT_EQ(t.progressText(), QString::fromLatin1(c.expected));
    }
}

TEST(ConnectionsReader, SkipsAnUnreadableEntryAndLogsItOnce)
{
    // The callback holds a reference to this list, so the list is declared before the reader and
    // outlives it.
    QStringList logged;
    ConnectionsReader reader([&](const QString& line) { logged.append(line); });
    // The second entry is no object and the third has a dnsMode that cannot be read; "b" stands
    // after both to show that reading goes on past them.
    const Json answer{
        {"connections", {connection("a"), "not an object", connection("new", "quantum"), connection("b")}}};
    // The same reader serves each poll, because the memory of what was reported lives in it.
    for (int poll = 0; poll < 3; ++poll) {
        const QList<TrackerInfo> read = reader.read(answer);
        ASSERT_EQ(read.size(), 2);
        EXPECT_EQ(read[0].id, QStringLiteral("a"));
        EXPECT_EQ(read[1].id, QStringLiteral("b"));
    }
    // Two entries are dropped in each of three polls, yet there is one line in total: for "new",
    // naming the bad value. The entry that is no object leaves no line.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("new"))) << logged[0].toStdString();
    EXPECT_TRUE(logged[0].contains(QStringLiteral("quantum"))) << logged[0].toStdString();

    // Null, a null list and an answer of the wrong shape all mean no connections rather than an
    // error. They also let the reader forget "new", which the next read depends on.
    EXPECT_TRUE(reader.read(Json()).isEmpty());
    EXPECT_TRUE(reader.read(Json{{"connections", nullptr}}).isEmpty());
    EXPECT_TRUE(reader.read(Json::array()).isEmpty());
    reader.read(answer); // it went away and came back: a new report
    EXPECT_EQ(logged.size(), 2);
}

TEST(Log, ReadLinesAreStampedNow)
{
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    const Log read = readRecord<Log>(
        json(R"({"LogLevel": "warning", "Payload": "dial failed", "dateTime": "2001-01-01 00:00:00"})"));
    EXPECT_EQ(read.logLevel, LogLevel::warning);
    // A time sent along with the line is ignored; the record gets the moment of reading.
    EXPECT_NE(read.dateTime, QStringLiteral("2001-01-01 00:00:00"));
    EXPECT_TRUE(stamp.match(read.dateTime).hasMatch()) << read.dateTime.toStdString();
    // The stamp cannot be known beforehand, so the expected value borrows it from the record just
    // read.
    EXPECT_EQ(toJson(read),
              (Json{{"LogLevel", "warning"}, {"Payload", "dial failed"}, {"dateTime", read.dateTime.toStdString()}}));

    // A missing level is read as info and a missing payload as empty, but a level that is given
    // must be a known one.
    const Log empty = readRecord<Log>(Json::object());
    EXPECT_EQ(empty.logLevel, LogLevel::info);
    EXPECT_EQ(empty.payload, QString());
    EXPECT_THROW(readRecord<Log>(json(R"({"LogLevel": "verbose"})")), InvalidArgument);

    const Log app = Log::app(QStringLiteral("[APP] started"));
    EXPECT_EQ(app.logLevel, LogLevel::info);
    EXPECT_TRUE(stamp.match(app.dateTime).hasMatch());
    // A record built directly keeps the time it is given; the stamp comes from reading or from
    // Log::app.
    EXPECT_EQ(toString(Log{LogLevel::error, "x", "2024-01-02 03:04:05"}),
              QStringLiteral("Log(logLevel: LogLevel.error, payload: x, dateTime: 2024-01-02 03:04:05)"));
}

TEST(LogsState, FiltersByLevelAndUntrimmedQuery)
{
    // The double blank in the second payload is deliberate: the last case below searches for it.
    const QList<Log> logs{{LogLevel::info, "Connect example.com", "t"},
                          {LogLevel::error, "dial  tcp failed", "t"},
                          {LogLevel::warning, "tcp slow", "t"}};
    // The expected numbers are positions in logs. A log must satisfy every keyword and has just
    // one level, so error together with info keeps nothing. The query " slow " finds nothing
    // because the payload ends right after "slow".
    struct Case {
        const char* name;
        QList<QString> keywords;
        const char* query;
        QList<qsizetype> expected;
    } cases[] = {
        {"everything", {}, "", {0, 1, 2}},
        {"one level", {"error"}, "", {1}},
        {"two levels keep nothing", {"error", "info"}, "", {}},
        {"payload ignores case", {}, "EXAMPLE", {0}},
        {"level name matches", {}, "warn", {2}},
        {"query is not trimmed", {}, " slow ", {}},
        {"blanks inside match", {}, "  tcp", {1}},
    };
    for (const auto& c : cases) {
        LogsState state{logs, c.keywords, QString::fromLatin1(c.query), true};
        QList<Log> expected;
        for (qsizetype i : c.expected) {
            expected.append(logs[i]);
        }
        EXPECT_EQ(state.list(), expected) << c.name;
    }
}

TEST(TrackerInfosState, FiltersByKeywordsAndQuery)
{
    // The second connection is a copy of the first with only the fields below changed, so a
    // difference in the result can come from nothing else. Its host is emptied, which leaves the
    // address to search by.
    TrackerInfo web = readRecord<TrackerInfo>(connection("web"));
    TrackerInfo dns = web;
    dns.id = QStringLiteral("dns");
    dns.metadata.network = QStringLiteral("udp");
    dns.metadata.host = QString();
    dns.metadata.destinationIP = QStringLiteral("8.8.8.8");
    dns.metadata.process = QStringLiteral("svchost");
    dns.chains = {QStringLiteral("DIRECT")};
    struct Case {
        const char* name;
        QList<QString> keywords;
        const char* query;
        QList<QString> expected;
    } cases[] = {
        {"everything", {}, "", {"web", "dns"}},
        {"chain keyword", {"HK"}, "", {"web"}},
        {"process keyword", {"svchost"}, "", {"dns"}},
        {"both keywords must hold", {"HK", "svchost"}, "", {}},
        {"host with blanks is trimmed", {}, "  Example.COM ", {"web"}},
        {"address with blanks is not", {}, " 8.8.8.8 ", {}},
        {"address", {}, "8.8.8", {"dns"}},
        {"network", {}, "udp", {"dns"}},
        {"chains joined", {}, "hkproxy", {"web"}},
    };
    for (const auto& c : cases) {
        TrackerInfosState state{{web, dns}, c.keywords, QString::fromLatin1(c.query), true};
        QList<QString> ids;
        for (const TrackerInfo& t : state.list()) {
            ids.append(t.id);
        }
        EXPECT_EQ(ids, c.expected) << c.name;
    }
}

TEST(ExternalProvider, ReadsTheCoreProvider)
{
    // Look-alike keys are planted here: vehicleType and the lower-case upload of 99 must be passed
    // over in favour of vehicle-type and Upload. Fractions are cut, so 3.7 gives 3 and 1.9 gives
    // 1, and the missing total and expire become 0.
    const ExternalProvider p = readRecord<ExternalProvider>(json(R"({"name": "sub", "type": "Proxy", "count": 3.7,
        "vehicleType": "ignored", "vehicle-type": "HTTP", "update-at": "2024-05-01T12:00:00Z",
        "subscription-info": {"Upload": 1.9, "Download": 2, "upload": 99}})"));
    EXPECT_EQ(p.count, 3);
    EXPECT_FALSE(p.path.has_value());
    EXPECT_EQ(p.vehicleType, QStringLiteral("HTTP"));
    EXPECT_EQ(p.subscriptionInfo, (SubscriptionInfo{1, 2, 0, 0}));
    EXPECT_EQ(p.updateAt, QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(p.updateAt.timeSpec(), Qt::UTC);
    const Json written = toJson(p);
    EXPECT_EQ(written["subscription-info"], (Json{{"upload", 1}, {"download", 2}, {"total", 0}, {"expire", 0}}));
    // Milliseconds are written even when they are zero.
    EXPECT_EQ(written["update-at"], Json("2024-05-01T12:00:00.000Z"));

    // Without a Z or an offset the time is taken as local. A null subscription-info means there is
    // none, which is not the same as four zeros.
    const ExternalProvider local = readRecord<ExternalProvider>(json(R"({"name": "r", "type": "Rule", "count": 0,
        "vehicle-type": "File", "update-at": "2024-05-01 12:00:00", "subscription-info": null})"));
    EXPECT_FALSE(local.subscriptionInfo.has_value());
    EXPECT_EQ(local.updateAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(local.updateAt, QDateTime(QDate(2024, 5, 1), QTime(12, 0)));

    // The count is missing here, hence TypeError; the next case has a count but a date that cannot
    // be read, hence FormatError.
    EXPECT_THROW(readRecord<ExternalProvider>(json(R"({"name": "r", "type": "Rule", "vehicle-type": "File",
        "update-at": "2024-05-01"})")),
                 TypeError);
    EXPECT_THROW(readRecord<ExternalProvider>(json(R"({"name": "r", "type": "Rule", "count": 1,
        "vehicle-type": "File", "update-at": "never"})")),
                 FormatError);
}

TEST(ExternalProvider, SubscriptionInfoFromCore)
{
    // Null gives no value, but an empty object gives a record of zeros.
    EXPECT_FALSE(subscriptionInfoFormCore(Json()).has_value());
    EXPECT_EQ(subscriptionInfoFormCore(Json::object()), SubscriptionInfo{});
    EXPECT_EQ(subscriptionInfoFormCore(json(R"({"Upload": 1.9})")), (SubscriptionInfo{1, 0, 0, 0}));
    // The lower-case upload is not taken, so the first figure stays 0, and a null Expire counts as
    // 0 as well.
    EXPECT_EQ(subscriptionInfoFormCore(json(R"({"upload": 5, "Total": 7, "Expire": null})")),
              (SubscriptionInfo{0, 0, 7, 0}));
    // Numbers in quotes are not converted, and a value that is neither null nor an object is
    // refused.
    EXPECT_THROW(subscriptionInfoFormCore(json(R"({"Upload": "1"})")), TypeError);
    EXPECT_THROW(subscriptionInfoFormCore(Json::array()), TypeError);
}

} // namespace
} // namespace korvel
