/*
 * Checks how a JSON configuration document is read into a RemoteConfig record, which odd input is
 * tolerated or refused, and how the record is written out again. Several tests start from the
 * smallest accepted document and vary one key, so a failure points at that key. Of the two
 * writers, toJson gives a fixed set of keys, and toOssCacheJson appends optional ones when they
 * are set, so that the result can be read back without loss. The last test covers the separate
 * records for grouped links. The tests share no state and can run in any order.
 */
#include "enum/panel_enum.h"
#include "models/remote_config.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

// The five required texts and the two required lists, nothing else.
Json minimalDocument()
{
    return Json::parse(R"({"host_source":"","Customer":"","crisp":"","InviteLink":"","UpdateUrl":"",
                           "hosts":[],"Carousel":[]})");
}

// Works on a fresh document each time, so one case can't affect the next. A key already present,
// such as hosts, is overwritten, and a new one, such as Store, is added.
Json withKey(const char* key, const Json& value)
{
    Json doc = minimalDocument();
    doc[key] = value;
    return doc;
}

// Keeps the object's own iteration order instead of sorting, because that order is what the writer
// test compares. Json must preserve insertion order for this: with sorted keys Customer would come
// before host_source.
QStringList keysOf(const Json& object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.append(qstr(it.key()));
    }
    return keys;
}

TEST(RemoteConfig, MinimalDocumentTakesTheDefaults)
{
    const RemoteConfig c = readRecord<RemoteConfig>(minimalDocument());
    EXPECT_EQ(c.giftCardSwitch, 0);
    EXPECT_EQ(c.trafficDetailSwitch, 0);
    EXPECT_EQ(c.ticketSwitch, 0);
    EXPECT_EQ(c.renewalNoticeSwitch, 0);
    EXPECT_EQ(c.checkInSwitch, 0);
    // These two switches are on when their key is absent, while the five above are off.
    EXPECT_EQ(c.knowledgeCenterSwitch, 1);
    EXPECT_EQ(c.storeSwitch, 1);
    EXPECT_TRUE(c.fallbackProxies.isEmpty());
    EXPECT_TRUE(c.campusHostEntries.isEmpty());
    EXPECT_TRUE(c.moreLinksSource.isEmpty());
    EXPECT_FALSE(c.updateInfo.has_value());
    EXPECT_EQ(c.ossApiType, QStringLiteral("v2board"));
    EXPECT_TRUE(c.subscriptionUserAgent.isEmpty() && c.subscribePath.isEmpty() && c.serviceTestUrl.isEmpty()
                && c.brandColor.isEmpty());
}

TEST(RemoteConfig, SwitchesReadThroughTheConverter)
{
    // Null and an unusable value differ, which shows on switches whose default is 1: for Store,
    // null gives 1 but 1.0 gives 0. Text is trimmed and read as a number, and the result isn't
    // reduced to 0 or 1, so " 2 " is stored as 2. A list or a word gives 0 instead of an error.
    struct Case {
        const char* key;
        const char* json;
        qint64 expected;
    } cases[] = {
        {"Store", "null", 1},
        {"Store", "false", 0},
        {"Store", R"("0")", 0},
        {"Store", "1.0", 0},
        {"Store", R"("1")", 1},
        {"KnowledgeCenter", "null", 1},
        {"KnowledgeCenter", "0", 0},
        {"exchange", "true", 1},
        {"exchange", "null", 0},
        {"TrafficDetails", R"(" 2 ")", 2},
        {"OnlineTicket", "[1]", 0},
        {"checkIn", R"("yes")", 0},
        {"renewalTrafficNotice", "1", 1},
    };
    for (const auto& c : cases) {
        const RemoteConfig r = readRecord<RemoteConfig>(withKey(c.key, Json::parse(c.json)));
        // Checking through toJson under the key that was read makes the reader and the writer
        // agree on which field belongs to that key.
        const Json written = r.toJson();
        EXPECT_EQ(written[c.key], Json(c.expected)) << c.key << " = " << c.json;
    }
}

TEST(RemoteConfig, TypeSelectsThePanelFamily)
{
    // The stored text is only trimmed: "TESSIV_" and "Tes-si v" keep their case and punctuation,
    // and the family lookup ignores both. A name without a family of its own, such as xboard,
    // falls to v2board. A number, null or blank text is stored as the default "v2board".
    struct Case {
        const char* json;
        const char* stored;
        PanelKind kind;
    } cases[] = {
        {R"("  tessiv ")", "tessiv", PanelKind::tessiv},  {R"("TESSIV_")", "TESSIV_", PanelKind::tessiv},
        {R"("Tes-si v")", "Tes-si v", PanelKind::tessiv}, {R"("v2board")", "v2board", PanelKind::v2board},
        {R"("xboard")", "xboard", PanelKind::v2board},    {"2", "v2board", PanelKind::v2board},
        {R"("   ")", "v2board", PanelKind::v2board},      {"null", "v2board", PanelKind::v2board},
    };
    for (const auto& c : cases) {
        const RemoteConfig r = readRecord<RemoteConfig>(withKey("type", Json::parse(c.json)));
        EXPECT_EQ(r.ossApiType, QString::fromUtf8(c.stored)) << c.json;
        EXPECT_EQ(panelKindFromOssType(r.ossApiType), c.kind) << c.json;
    }
    EXPECT_EQ(panelKindFromOssType(std::nullopt), PanelKind::v2board);
}

TEST(RemoteConfig, MalformedDocumentsFailWhole)
{
    Json withoutHosts = minimalDocument();
    withoutHosts.erase("hosts");
    Json withoutWebsite = minimalDocument();
    withoutWebsite.erase("host_source");
    // Unlike the switches, these keys aren't converted: a wrong type throws and no partial record
    // comes back. One bad element spoils its list, as "b" does in proxies although the entry
    // before it is an object. More, SubscribeUa and appUpdate may be absent, but a value of the
    // wrong type is still refused.
    struct Case {
        const char* name;
        Json doc;
    } cases[] = {
        {"no hosts", withoutHosts},
        {"no host_source", withoutWebsite},
        {"null Customer", withKey("Customer", nullptr)},
        {"number in hosts", withKey("hosts", Json::parse(R"(["a.example", 3])"))},
        {"Carousel not a list", withKey("Carousel", Json::object())},
        {"carousel item without address", withKey("Carousel", Json::parse(R"([{"Carouselimages":"i"}])"))},
        {"proxy not an object", withKey("proxies", Json::parse(R"([{"name":"a"}, "b"])"))},
        {"campus host not text", withKey("campusHosts", Json::parse("[1]"))},
        {"More not text", withKey("More", 1)},
        {"SubscribeUa not text", withKey("SubscribeUa", true)},
        {"appUpdate not an object", withKey("appUpdate", Json::array())},
        {"not an object", Json::array()},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(readRecord<RemoteConfig>(c.doc), TypeError) << c.name;
    }
}

TEST(RemoteConfig, WritersKeepTheFixedKeyOrder)
{
    RemoteConfig c = readRecord<RemoteConfig>(minimalDocument());
    // Both writers emit these nineteen keys even for the minimal document, so optional entries
    // that were never supplied still appear.
    const QStringList serviceKeys = {"host_source",
                                     "Customer",
                                     "crisp",
                                     "InviteLink",
                                     "UpdateUrl",
                                     "exchange",
                                     "TrafficDetails",
                                     "OnlineTicket",
                                     "KnowledgeCenter",
                                     "Store",
                                     "hosts",
                                     "proxies",
                                     "Carousel",
                                     "campusHosts",
                                     "More",
                                     "appUpdate",
                                     "renewalTrafficNotice",
                                     "checkIn",
                                     "type"};
    EXPECT_EQ(keysOf(c.toJson()), serviceKeys);
    EXPECT_EQ(keysOf(c.toOssCacheJson()), serviceKeys);

    // Only the cache form carries this setting; the output of toJson keeps its key list.
    c.serviceTestUrl = QStringLiteral("https://t.example/204");
    EXPECT_EQ(keysOf(c.toJson()), serviceKeys);
    EXPECT_EQ(keysOf(c.toOssCacheJson()), serviceKeys + QStringList{"TestUrl"});

    // A single space counts as set, so SubscribeUa is written, while SubPath stays out because
    // subscribePath is still empty. The extra keys have a fixed order too: TestUrl was assigned
    // first but comes second.
    c.subscriptionUserAgent = QStringLiteral(" ");
    c.brandColor = QStringLiteral("#112233");
    EXPECT_EQ(keysOf(c.toOssCacheJson()), (serviceKeys + QStringList{"SubscribeUa", "TestUrl", "PrimaryColor"}));
    EXPECT_EQ(c.toJson()["appUpdate"], Json());
}

TEST(RemoteConfig, CacheFormReadsBackToTheSameValues)
{
    // Mixes switches given as text, booleans and numbers, pads the type with blanks and adds an
    // unknown key that must not fail the read. The four optional cache keys are all present, so
    // the round trip covers them.
    const Json doc = Json::parse(R"({
        "host_source":"https://www.example","Customer":"https://t.me/g","crisp":"chatwoot://c.example?t=1",
        "InviteLink":"https://i.example","UpdateUrl":"https://u.example/app.json","exchange":"1",
        "TrafficDetails":true,"OnlineTicket":1,"KnowledgeCenter":0,"Store":"1",
        "hosts":["https://a.example","https://b.example"],
        "proxies":[{"name":"p","type":"ss","port":443}],
        "Carousel":[{"Carouselimages":"https://img.example/1.png","Carouseladdress":"https://go.example"}],
        "campusHosts":["10.0.0.1 portal.campus"],"More":"links.example","appUpdate":{"version":"2.0.0"},
        "renewalTrafficNotice":1,"checkIn":"1","type":" tessiv ",
        "SubscribeUa":"korvel/1","SubPath":"/api/sub","TestUrl":"https://t.example","PrimaryColor":"#ff8800",
        "unknownKey":42})");
    const RemoteConfig first = readRecord<RemoteConfig>(doc);
    EXPECT_EQ(first.apiHosts, (QStringList{"https://a.example", "https://b.example"}));
    // QList::value returns a default item for an empty list, so a lost entry fails the comparison
    // instead of indexing out of range.
    EXPECT_EQ(first.fallbackProxies.value(0)["port"], Json(443));
    EXPECT_EQ(first.carouselItems.value(0).targetUrl, QStringLiteral("https://go.example"));
    EXPECT_EQ(first.giftCardSwitch, 1);
    EXPECT_EQ(first.knowledgeCenterSwitch, 0);

    // The first read has already turned "1" and true into numbers and trimmed the type, so the
    // second read starts from normalised values and must leave them unchanged.
    const QString cacheText = dumpJson(first.toOssCacheJson());
    const RemoteConfig second = readRecord<RemoteConfig>(parseJson(cacheText));
    EXPECT_EQ(second, first);
    // Comparing the text also catches a change in key order.
    EXPECT_EQ(dumpJson(second.toOssCacheJson()), cacheText);
}

TEST(MoreLinkConfig, ReadsGroupsOfLinks)
{
    const MoreLinkConfig c = readRecord<MoreLinkConfig>(Json::parse(R"({"groups":[{"name":"Apps","list":[
        {"text":"Guide","icon":"","link":"https://g.example"},
        {"text":"Status","icon":"https://i.example/s.png","link":"https://s.example","needConnected":true}]}]})"));
    ASSERT_EQ(c.linkGroups.size(), 1);
    ASSERT_EQ(c.linkGroups[0].links.size(), 2);
    // The first link has no needConnected key, so it reads as false, and the writer below then
    // states that false explicitly.
    EXPECT_FALSE(c.linkGroups[0].links[0].requiresConnection);
    EXPECT_TRUE(c.linkGroups[0].links[1].requiresConnection);
    EXPECT_EQ(dumpJson(toJson(c.linkGroups[0].links[0])),
              QStringLiteral(R"({"text":"Guide","icon":"","link":"https://g.example","needConnected":false})"));

    // This flag must be a real boolean: "yes" throws here, whereas a RemoteConfig switch would
    // turn it into 0.
    EXPECT_THROW(readRecord<MoreLink>(Json::parse(R"({"text":"a","icon":"","link":"l","needConnected":"yes"})")),
                 TypeError);
    EXPECT_THROW(readRecord<MoreLinkGroup>(Json::parse(R"({"name":"a"})")), TypeError);
    EXPECT_THROW(readRecord<MoreLinkConfig>(Json::object()), TypeError);
}

} // namespace
} // namespace korvel
