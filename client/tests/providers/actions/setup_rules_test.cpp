// The pure steps: the landing proxy woven into a configuration, the meaning of setupConfig answers, the panel's
// subscription link and when a profile is due for its update.

#include "providers/actions/profiles_action.h"
#include "providers/actions/setup_rules.h"
#include "storage/config_encrypt.h"
#include "storage/prefs_cipher.h"

#include <gtest/gtest.h>

namespace korvel::actions {
namespace {

// The label a landing item falls back on when its own is missing or empty; the first FieldDefaults
// case expects "A → Chain proxy" from it.
const QString kLabel = QStringLiteral("Chain proxy");
const storage::PrefsCipher cipher;

Json proxy(const char* name) { return Json{{"name", name}, {"type", "ss"}, {"server", "1.2.3.4"}, {"port", 443}}; }

// Builds the JSON text injectLandingProxy takes its landing item from, with a single item in the
// list. The default activeId matches the "l1" id the items here carry, so passing another id is
// enough to leave nothing selected.
QString store(const Json& item, const char* activeId = "l1")
{
    return QString::fromStdString(Json{{"activeId", activeId}, {"items", Json::array({item})}}.dump());
}

// Reduces a list to its names so that order can be compared without spelling out whole proxies;
// entries that are plain strings pass through unchanged.
Json names(const Json& list)
{
    Json out = Json::array();
    for (const Json& entry : list) {
        out.push_back(entry.is_object() ? entry["name"] : entry);
    }
    return out;
}

TEST(LandingProxyTest, EveryProxyGetsATwinThatOrdinaryGroupsAndGlobalUse)
{
    // The second group is named in lower case on purpose. It must still count as the global group,
    // or a separate one would be added and the size check below would give 3.
    Json config = {{"proxies", {proxy("A"), proxy("B")}},
                   {"proxy-groups",
                    {Json{{"name", "Proxy"}, {"type", "select"}, {"proxies", {"A", "B", "DIRECT"}}},
                     Json{{"name", "global"}, {"type", "select"}, {"proxies", {"A", "REJECT", "DIRECT"}}}}}};
    const Json item = {{"id", "l1"},         {"label", "L"},    {"ip", "10.0.0.1"}, {"port", 1081},
                       {"protocol", "http"}, {"username", "u"}, {"password", "p"}};

    const Json out = injectLandingProxy(config, store(item), kLabel, cipher);

    // The originals stay in front of their twins, because each twin names its original as the
    // proxy to dial through and that name has to resolve.
    EXPECT_EQ(names(out["proxies"]), Json({"A", "B", "A → L", "B → L"}));
    // In an ordinary group each proxy name is replaced by its twin's in place, while the built-in
    // DIRECT has no twin and stays.
    EXPECT_EQ(out["proxy-groups"][0]["proxies"], Json({"A → L", "B → L", "DIRECT"}));
    // The global group is rebuilt rather than translated: it listed only A, yet gets both twins,
    // and the built-ins follow as DIRECT, REJECT whatever their order was before.
    EXPECT_EQ(out["proxy-groups"][1]["proxies"], Json({"A → L", "B → L", "DIRECT", "REJECT"}));
    EXPECT_EQ(out["proxy-groups"].size(), 2U);
    const Json& twin = out["proxies"][2];
    EXPECT_EQ(twin, Json({{"name", "A → L"},
                          {"type", "http"},
                          {"server", "10.0.0.1"},
                          {"port", 1081},
                          {"dialer-proxy", "A"},
                          {"username", "u"},
                          {"password", "p"}}));
}

TEST(LandingProxyTest, StoredPasswordsReachTheCoreDeciphered)
{
    // Sealed by the entries' own cipher, whose key is the user's (not the build's) where the platform seals one.
    const storage::PrefsCipher user(QByteArray(32, 'u'), {storage::configEncryptionKey()});
    // The spaces inside and around the password show that it is handed on exactly as deciphered,
    // without trimming.
    const Json sealed = {
        {"id", "l1"}, {"ip", "10.0.0.1"}, {"password", user.encrypt(QStringLiteral(" p w ")).toStdString()}};
    EXPECT_EQ(
        injectLandingProxy(Json{{"proxies", {proxy("A")}}}, store(sealed), kLabel, user)["proxies"][1]["password"],
        " p w ");

    // A password that cannot be deciphered is left out of the twin. The twin itself is still made,
    // and the stored text never stands in for the password.
    const Json broken = {{"id", "l1"}, {"ip", "10.0.0.1"}, {"password", "enc1:AAAA"}};
    EXPECT_FALSE(
        injectLandingProxy(Json{{"proxies", {proxy("A")}}}, store(broken), kLabel, cipher)["proxies"][1].contains(
            "password"));
}

TEST(LandingProxyTest, FieldDefaults)
{
    struct Case {
        const char* name;
        Json item;
        Json expectedTwin;
    };
    // Each row gives a stored item and the whole twin expected from it, so a stray key fails the
    // comparison as well as a wrong value. A port of "abc" or none becomes 1080, the text "2080"
    // becomes the number 2080, and the numeric address 1234 becomes text. The password 7 is a
    // number, not text, and is dropped like the empty user name.
    const Case cases[] = {
        {"port text that is no number, protocol and label missing",
         {{"id", "l1"}, {"ip", "10.0.0.1"}, {"port", "abc"}, {"label", ""}},
         {{"name", "A → Chain proxy"},
          {"type", "socks5"},
          {"server", "10.0.0.1"},
          {"port", 1080},
          {"dialer-proxy", "A"}}},
        {"port as numeric text, number as address, empty credentials left out",
         {{"id", "l1"}, {"ip", 1234}, {"port", "2080"}, {"label", "X"}, {"username", ""}, {"password", 7}},
         {{"name", "A → X"}, {"type", "socks5"}, {"server", "1234"}, {"port", 2080}, {"dialer-proxy", "A"}}},
        {"port missing",
         {{"id", "l1"}, {"ip", "h"}, {"label", "X"}},
         {{"name", "A → X"}, {"type", "socks5"}, {"server", "h"}, {"port", 1080}, {"dialer-proxy", "A"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json out = injectLandingProxy(Json{{"proxies", {proxy("A")}}}, store(c.item), kLabel, cipher);
        // Has to stop the case here: indexing a const Json array past its end is undefined, so the
        // next line needs the twin to exist.
        ASSERT_EQ(out["proxies"].size(), 2U);
        EXPECT_EQ(out["proxies"][1], c.expectedTwin);
        // No groups before: one GLOBAL select group with the twins and DIRECT.
        EXPECT_EQ(out["proxy-groups"],
                  Json::array(
                      {Json{{"name", "GLOBAL"}, {"type", "select"}, {"proxies", {c.expectedTwin["name"], "DIRECT"}}}}));
    }
}

// Two kinds of bad input are kept apart. A readable store without a usable item gives the
// configuration back unchanged, even without adding a group, while text whose root is no JSON
// object throws, so callers must expect an exception.
TEST(LandingProxyTest, WithoutAnActiveUsableItemTheConfigurationStaysAsItWas)
{
    const Json config = {{"proxies", {proxy("A")}}};
    const Json usable = {{"id", "l1"}, {"ip", "10.0.0.1"}};
    struct Case {
        const char* name;
        QString store;
    };
    const Case cases[] = {
        {"no active id", QStringLiteral("{\"items\": []}")},
        {"empty active id", store(usable, "")},
        {"active id of no item", store(usable, "other")},
        {"item without address", store(Json{{"id", "l1"}, {"ip", ""}})},
        {"items not a list", QStringLiteral("{\"activeId\": \"l1\", \"items\": 3}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(injectLandingProxy(config, c.store, kLabel, cipher), config);
    }
    EXPECT_ANY_THROW(injectLandingProxy(config, QStringLiteral("not json"), kLabel, cipher));
    EXPECT_ANY_THROW(injectLandingProxy(config, QStringLiteral("[1]"), kLabel, cipher));
}

TEST(SetupAnswerTest, Classification)
{
    struct Case {
        const char* answer;
        SetupAnswer expected;
    };
    // An empty answer means success, and text that matches nothing known counts as fatal, as the
    // "unknown proxy X" row shows. For "no such file" the path decides: config.yaml and the mihomo
    // directory give missingFile, other.yaml does not.
    const Case cases[] = {
        {"", SetupAnswer::accepted},
        {"not initialized", SetupAnswer::notInitialized},
        {"setupConfig timeout", SetupAnswer::fatal},
        {"Decrypt failed: bad tag", SetupAnswer::fatal},
        {"yaml: control characters are not allowed", SetupAnswer::fatal},
        {"yaml: unmarshal errors", SetupAnswer::fatal},
        {"cannot unmarshal !!str into config.RawConfig", SetupAnswer::fatal},
        {"UnmarshalRawConfig error", SetupAnswer::fatal},
        {"configuration file /x is empty", SetupAnswer::missingFile},
        {"CreateFile C:\\x\\config.yaml", SetupAnswer::missingFile},
        {"The system cannot find the file specified.", SetupAnswer::missingFile},
        {"stat /home/u/config.yaml: no such file or directory", SetupAnswer::missingFile},
        {"stat /home/u/.config/mihomo: no such file or directory", SetupAnswer::missingFile},
        {"stat /home/u/other.yaml: no such file or directory", SetupAnswer::fatal},
        // A missing file inside a fatal decoding failure stays fatal.
        {"decrypt failed: stat config.yaml: no such file", SetupAnswer::fatal},
        {"proxy group Proxy: unknown proxy X", SetupAnswer::fatal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(classifySetupAnswer(QString::fromUtf8(c.answer)), c.expected);
    }
}

TEST(SubscriptionLinkTest, SameHostAndPathAnyQuery)
{
    const QString panel = QStringLiteral("https://panel.example.com/api/v1/client/subscribe?token=abc");
    struct Case {
        const char* url;
        bool same;
    };
    // Host and path decide: the host is compared without regard to case, a trailing slash is
    // ignored and so is the query, so an old token still matches. The same token on another host
    // or path does not.
    const Case cases[] = {
        {"https://panel.example.com/api/v1/client/subscribe?token=old", true},
        {"https://PANEL.example.com/api/v1/client/subscribe", true},
        {"https://panel.example.com/api/v1/client/subscribe/", true},
        {"https://other.example.net/api/v1/client/subscribe?token=abc", false},
        {"https://panel.example.com/link/subscribe?token=abc", false},
        {"https://airport.example.org/subscribe?token=1", false},
        {"not a link subscribe", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isSameSubscriptionLink(QString::fromUtf8(c.url), panel), c.same);
    }
}

TEST(ProfileDueTest, LastUpdatePlusIntervalInThePast)
{
    // A fixed moment instead of the clock, so that the hours counted back from it always give the
    // same result.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    // The interval is held in microseconds: one hour is 3'600'000'000 of them, so hours(24) is
    // 86'400'000'000.
    const auto hours = [](qint64 h) { return std::chrono::microseconds(h * 3'600'000'000LL); };
    struct Case {
        const char* name;
        std::optional<qint64> updatedHoursAgo;
        bool due;
    };
    const Case cases[] = {
        {"never updated", std::nullopt, true}, {"23 hours ago", 23, false}, {"25 hours ago", 25, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile p;
        p.autoUpdateDuration = hours(24);
        // Without a value lastUpdateDate stays unset, which makes the profile due at once.
        // Otherwise 23 becomes 82800 seconds before now, one hour short of the 24-hour interval,
        // and 25 lies one hour past it.
        if (c.updatedHoursAgo) {
            p.lastUpdateDate = now.addSecs(-*c.updatedHoursAgo * 3600);
        }
        EXPECT_EQ(isProfileDue(p, now), c.due);
    }
}

} // namespace
} // namespace korvel::actions
