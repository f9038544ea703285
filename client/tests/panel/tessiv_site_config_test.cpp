/*
 * Checks how a Tessiv site configuration becomes the older flat configuration map, and how that
 * configuration is fetched and kept. The converter tests hand JSON literals to one shared helper
 * and compare the resulting keys, so they need no server. The cache tests run on a fixture with
 * two panel servers, load the configuration through the API object and count the requests that
 * reached each server. In the table tests a row's name goes into the failure trace, which tells a
 * broken row from its neighbours.
 */
#include "panel/api_fixture.h"
#include "panel/panel_texts.h"
#include "panel/tessiv_adapters.h"

namespace korvel::panel::test {
namespace {

const QString kSiteConfig = QStringLiteral("common/site/config");

Json legacy(const Json& siteData) { return TessivAdapters::siteConfigDataToLegacyCommConfig(siteData); }

TEST(TessivSiteConfigTest, KeysInTheirOrder)
{
    // Collected in iteration order, so a moved key fails the comparison just as a lost one does.
    // The expected order is not alphabetical, so it holds only while Json keeps keys as they were
    // inserted.
    QStringList keys;
    // The captcha type is given so that tessiv_captcha_type appears: nine keys here, eight in the
    // comparison below, which has no type.
    const Json out = legacy(Json{{"verify", Json{{"captcha_type", "image"}}}});
    for (const auto& [key, value] : out.items()) {
        keys << QString::fromStdString(key);
    }
    EXPECT_EQ(keys, QStringList({"is_email_verify", "is_invite_force", "enable_register_captcha",
                                 "enable_register_local_captcha", "enable_register_turnstile", "enable_login_turnstile",
                                 "turnstile_site_key", "tessiv_captcha_type", "email_whitelist_suffix"}));
    // No captcha type: no key for it; odd values give the defaults.
    EXPECT_EQ(legacy(Json{{"verify", 7}, {"auth", "x"}, {"invite", Json::array()}}),
              (Json{{"is_email_verify", false},
                    {"is_invite_force", false},
                    {"enable_register_captcha", false},
                    {"enable_register_local_captcha", false},
                    {"enable_register_turnstile", false},
                    {"enable_login_turnstile", false},
                    {"turnstile_site_key", ""},
                    {"email_whitelist_suffix", Json::array()}}));
}

TEST(TessivSiteConfigTest, RegisterAndLoginCaptcha)
{
    struct Case {
        const char* name;
        Json siteData;
        // Expected for both enable_register_captcha and enable_register_local_captcha, which carry
        // the same value. It is false wherever turnstile takes over the registration.
        bool local;
        bool turnstile;
        // Needs the login switch and a site key together. Without the key there is no local
        // fallback for login, unlike registration.
        bool loginTurnstile;
    };
    // Registration needs a switch that is on; the type and the site key then choose the captcha.
    // With type "Turnstile" and a key it is turnstile, and without the key it is the local one, so
    // registration is not left without a captcha. Switches are looked up by presence, not by
    // truth: a false enable_user_register_captcha under verify ends the search, although the site
    // data's enable_register_captcha is true.
    const Case cases[] = {
        {"turnstile with a site key",
         {{"verify",
           {{"enable_register_captcha", true}, {"turnstile_site_key", "0x4AAA"}, {"captcha_type", "Turnstile"}}}},
         false,
         true,
         false},
        {"turnstile without a site key falls back to the local captcha",
         {{"verify", {{"enable_register_captcha", true}, {"captcha_type", "Turnstile"}}}},
         true,
         false,
         false},
        {"a cloudflare type with the site data's key",
         {{"verify", {{"enable_user_register_captcha", "yes"}, {"captcha_type", " CloudFlare "}}},
          {"turnstile_site_key", "0x4BBB"}},
         false,
         true,
         false},
        {"another type", {{"verify", {{"enable_register_verify", 1}, {"captcha_type", "image"}}}}, true, false, false},
        {"switch off",
         {{"verify", {{"enable_register_captcha", false}, {"turnstile_site_key", "k"}}}},
         false,
         false,
         false},
        {"the first present switch decides",
         {{"verify", {{"enable_user_register_captcha", false}}}, {"enable_register_captcha", true}},
         false,
         false,
         false},
        {"switch from the site data", {{"enable_register_verify", "on"}}, true, false, false},
        {"login switch without a site key", {{"verify", {{"enable_login_verify", true}}}}, false, false, false},
        {"login switch with a site key",
         {{"enable_login_verify", true}, {"turnstile_site_key", " k "}},
         false,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json out = legacy(c.siteData);
        EXPECT_EQ(out["enable_register_captcha"], c.local);
        EXPECT_EQ(out["enable_register_local_captcha"], c.local);
        EXPECT_EQ(out["enable_register_turnstile"], c.turnstile);
        EXPECT_EQ(out["enable_login_turnstile"], c.loginTurnstile);
    }
    // The site key is trimmed on its way out, so " k " arrives as "k".
    EXPECT_EQ(legacy(Json{{"enable_login_verify", true}, {"turnstile_site_key", " k "}})["turnstile_site_key"], "k");
    // The type is trimmed and lower-cased before it is compared, which is why " CloudFlare " and
    // "Turnstile" match in the table above.
    EXPECT_EQ(
        TessivAdapters::resolveRegisterCaptchaFlags(Json{{"captcha_type", " TurnStile "}}, Json::object()).captchaType,
        QStringLiteral("turnstile"));
}

TEST(TessivSiteConfigTest, EmailVerifyAndForcedInvitation)
{
    struct Case {
        const char* name;
        Json siteData;
        bool emailVerify;
        bool inviteForce;
    };
    // For email verification a yes from either source is enough: enable_verify true with a site
    // flag of 0 gives true, and so does enable_verify false with a flag of 1. The invitation works
    // differently: once invite is a map, even an empty one, the site flag is not consulted.
    const Case cases[] = {
        {"auth.email decides first",
         {{"auth", {{"email", {{"enable_verify", true}}}}}, {"is_email_verify", 0}},
         true,
         false},
        {"a site flag of 1 holds even when auth.email says no",
         {{"auth", {{"email", {{"enable_verify", false}}}}}, {"is_email_verify", 1}},
         true,
         false},
        {"email_verify as text", {{"email_verify", "true"}}, true, false},
        {"invite map", {{"invite", {{"forcedInvite", 1}}}, {"is_invite_force", false}}, false, true},
        {"invite map without the flag ignores the site flag",
         {{"invite", Json::object()}, {"is_invite_force", true}},
         false,
         false},
        {"site flag without an invite map", {{"is_invite_force", "1"}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json out = legacy(c.siteData);
        EXPECT_EQ(out["is_email_verify"], c.emailVerify);
        EXPECT_EQ(out["is_invite_force"], c.inviteForce);
    }
}

TEST(TessivSiteConfigTest, EmailWhitelist)
{
    struct Case {
        const char* name;
        Json siteData;
        Json expected;
    };
    // Text is split at semicolons, commas and line breaks, then trimmed with its capitals kept.
    // Blank pieces are dropped, so " ;, " gives an empty list and not a list of empty texts. A
    // list in the site data itself passes through untouched, with the number 2 still in it, and
    // ignores the switch that the auth.email lists depend on.
    const Case cases[] = {
        {"suffixes in text, trimmed and otherwise unchanged",
         {{"auth",
           {{"email", {{"enable_domain_suffix", true}, {"domain_suffix_list", "qq.com; 163.com,\nGmail.com"}}}}}},
         {"qq.com", "163.com", "Gmail.com"}},
        {"the site data's own list whatever auth says",
         {{"email_whitelist_suffix", {"a.com", 2}}, {"auth", {{"email", {{"enable_domain_suffix", false}}}}}},
         {"a.com", 2}},
        {"switch off", {{"auth", {{"email", {{"domain_suffix_list", "qq.com"}}}}}}, Json::array()},
        {"a list under a later key",
         {{"auth", {{"email", {{"enable_domain_suffix", 1}, {"domains", {"x.org"}}}}}}},
         {"x.org"}},
        {"blank text", {{"auth", {{"email", {{"enable_domain_suffix", true}, {"suffixes", " ;, "}}}}}}, Json::array()},
        {"no auth.email map", {{"auth", {{"email", "qq.com"}}}}, Json::array()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(legacy(c.siteData)["email_whitelist_suffix"], c.expected);
    }
}

class SiteConfigCacheTest : public ApiFixture {
protected:
    // The second server runs on the clock of the base fixture, which is already built when this
    // member is initialised.
    SiteConfigCacheTest() : ApiFixture(PanelKind::tessiv), other(PanelKind::tessiv, clock) {}

    PanelServer other;
};

TEST_F(SiteConfigCacheTest, OneRequestPerApiBase)
{
    const Json first = awaitTask(api.tessivHttp().loadSiteConfigForWithdraw());
    // The first load has finished by now, so this one must be answered from what it stored; the
    // count below stays at 1.
    const Json second = awaitTask(api.tessivHttp().loadSiteConfigForWithdraw());
    EXPECT_EQ(first, second);
    EXPECT_EQ(first["site_name"], "Stand-in");
    EXPECT_EQ(panel.apiRequests(kSiteConfig).size(), 1);

    // The stored configuration belongs to one API base. After the change the next load has to ask
    // the new server, and the old one must see no further request.
    api.changeApiBase(other.apiBase());
    awaitTask(api.tessivHttp().loadSiteConfigForWithdraw());
    EXPECT_EQ(other.apiRequests(kSiteConfig).size(), 1);
    EXPECT_EQ(panel.apiRequests(kSiteConfig).size(), 1);
}

TEST_F(SiteConfigCacheTest, AnythingButAGoodEnvelopeFails)
{
    // Each reply spoils one thing: a refusing code beside usable data, an array where a map
    // belongs, a 500 beside an otherwise good envelope, and text that is no JSON.
    const HttpReply replies[] = {
        PanelServer::tessivEnvelope(401, Json{{"a", 1}}, QStringLiteral("denied")),
        PanelServer::tessivEnvelope(0, Json::array()),
        PanelServer::tessivEnvelope(0, Json{{"a", 1}}, {}, 500),
        HttpReply::text("maintenance"),
    };
    for (const HttpReply& reply : replies) {
        panel.enqueueApi(kSiteConfig, reply);
        // The text is the same for each reply; the panel's own "denied" is not shown.
        EXPECT_EQ(failureText(api.tessivHttp().loadSiteConfigForWithdraw()),
                  texts().getWithdrawConfigFailedServerError());
    }
    // A failed load must store nothing, or a later load would take the failure for an answer.
    EXPECT_FALSE(api.tessivHttp().siteConfig);
}

} // namespace
} // namespace korvel::panel::test
