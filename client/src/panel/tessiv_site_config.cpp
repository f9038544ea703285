// The Tessiv site configuration: its cache per API base in TessivHttp, and its conversion into the classic common
// configuration that the sign-in and registration screens read whatever the panel family.

#include "panel/panel_error.h"
#include "panel/panel_texts.h"
#include "panel/tessiv_adapters.h"
#include "panel/tessiv_http.h"

#include <QRegularExpression>

#include <initializer_list>

namespace korvel::panel {
namespace {

// The lookups below return references, and this object gives them something lasting to refer to
// when nothing is found. A local null would dangle.
const Json kNull;

// The value under key of a map; null when the map is none, no map, or lacks the key.
const Json& at(const Json* map, const char* key)
{
    // Taking a pointer lets callers pass an optional section as null and have it treated like an
    // empty map.
    if (!map || !map->is_object()) {
        return kNull;
    }
    const auto it = map->find(key);
    return it == map->end() ? kNull : *it;
}

// The first of the (map, key) places that holds a value other than null.
const Json& firstPresent(std::initializer_list<std::pair<const Json*, const char*>> places)
{
    // False, 0 and an empty string count as present and end the search; only null and absence move
    // on. The returned reference points into the caller's map, so it is valid only as long as that
    // map.
    for (const auto& [map, key] : places) {
        if (const Json& value = at(map, key); !value.is_null()) {
            return value;
        }
    }
    return kNull;
}

QString textOf(const Json& value) { return value.is_null() ? QString() : jsonValueText(value).trimmed(); }

} // namespace

TessivAdapters::RegisterCaptchaFlags TessivAdapters::resolveRegisterCaptchaFlags(const Json& verify,
                                                                                 const Json& siteData)
{
    RegisterCaptchaFlags flags;
    // The type is set before the switch is tested, so it is reported even when the registration
    // captcha is off.
    flags.captchaType = textOf(firstPresent({{&verify, "captcha_type"}, {&siteData, "tessiv_captcha_type"}})).toLower();
    // The order decides conflicts: an explicit false in verify hides a true in the site data,
    // because the search stops at the first value that is not null.
    const bool on = truthy(firstPresent({{&verify, "enable_user_register_captcha"},
                                         {&verify, "enable_register_captcha"},
                                         {&verify, "enable_register_verify"},
                                         {&siteData, "enable_register_verify"},
                                         {&siteData, "enable_register_captcha"}}));
    if (!on) {
        return flags;
    }
    const QString siteKey = textOf(firstPresent({{&verify, "turnstile_site_key"}, {&siteData, "turnstile_site_key"}}));
    // Turnstile needs both a site key and a matching type. Type "turnstile" without a key falls
    // back to the local captcha, as does a key with some other type. Once the captcha is on,
    // exactly one of the two flags is therefore true.
    flags.turnstile = !siteKey.isEmpty()
                      && (flags.captchaType.contains(QStringLiteral("turnstile"))
                          || flags.captchaType.contains(QStringLiteral("cloudflare")));
    flags.local = !flags.turnstile;
    return flags;
}

Json TessivAdapters::parseEmailWhitelistSuffix(const Json& siteData, const Json* authEmail)
{
    // Any array here settles the matter, even an empty one, and the email section is then not
    // read.
    if (const Json& own = at(&siteData, "email_whitelist_suffix"); own.is_array()) {
        return own;
    }
    if (!authEmail || !truthy(at(authEmail, "enable_domain_suffix"))) {
        return Json::array();
    }
    const Json& suffixes = firstPresent({{authEmail, "domain_suffix_list"},
                                         {authEmail, "whitelist_suffix"},
                                         {authEmail, "suffixes"},
                                         {authEmail, "domains"}});
    // An array is passed on as it is; only the string form below is split and trimmed.
    if (suffixes.is_array()) {
        return suffixes;
    }
    Json out = Json::array();
    if (suffixes.is_string()) {
        static const QRegularExpression separators(QStringLiteral("[,;\\r\\n]+"));
        // The separators match in runs, so "a.com; b.com,\r\nc.com" gives three suffixes: the
        // comma and the line break count as one cut, and trimming removes the blank before b.com.
        // The empty test drops what a leading or trailing separator leaves.
        for (const QString& piece : qstr(suffixes).split(separators)) {
            if (const QString suffix = piece.trimmed(); !suffix.isEmpty()) {
                out.push_back(suffix.toStdString());
            }
        }
    }
    return out;
}

Json TessivAdapters::siteConfigDataToLegacyCommConfig(const Json& siteData)
{
    const Json& auth = at(&siteData, "auth");
    // Null stands for a missing or malformed email section; the lookups then go straight on to the
    // site data. Otherwise the pointer refers into siteData and must not outlive it.
    const Json* authEmail = at(&auth, "email").is_object() ? &at(&auth, "email") : nullptr;
    const Json& verifyValue = at(&siteData, "verify");
    const Json verify = verifyValue.is_object() ? verifyValue : Json::object();
    const Json& invite = at(&siteData, "invite");

    const RegisterCaptchaFlags captcha = resolveRegisterCaptchaFlags(verify, siteData);
    const QString siteKey = textOf(firstPresent({{&verify, "turnstile_site_key"}, {&siteData, "turnstile_site_key"}}));
    const Json& siteEmailVerify = at(&siteData, "is_email_verify");

    Json out = Json::object();
    // The numeric test is more than a repetition. With enable_verify false and is_email_verify 1
    // the first part is false, yet the result is true. A boolean true in is_email_verify does not
    // override in this way, since it is not a number.
    out["is_email_verify"] =
        truthy(
            firstPresent({{authEmail, "enable_verify"}, {&siteData, "is_email_verify"}, {&siteData, "email_verify"}}))
        || (siteEmailVerify.is_number() && siteEmailVerify == 1);
    // An invite object decides alone: the top-level is_invite_force is read only when there is no
    // such object, not when the object lacks its fields.
    out["is_invite_force"] = invite.is_object()
                                 ? truthy(firstPresent({{&invite, "forced_invite"}, {&invite, "forcedInvite"}}))
                                 : truthy(at(&siteData, "is_invite_force"));
    out["enable_register_captcha"] = captcha.local;
    out["enable_register_local_captcha"] = captcha.local;
    out["enable_register_turnstile"] = captcha.turnstile;
    // Unlike registration, login asks only for the switch and a site key; the captcha type plays
    // no part.
    out["enable_login_turnstile"] = truthy(firstPresent({{&verify, "enable_user_login_captcha"},
                                                         {&verify, "enable_login_verify"},
                                                         {&siteData, "enable_login_verify"}}))
                                    && !siteKey.isEmpty();
    out["turnstile_site_key"] = siteKey.toStdString();
    // The type is left out when unknown, so a reader finds the key absent and not empty.
    if (!captcha.captchaType.isEmpty()) {
        out["tessiv_captcha_type"] = captcha.captchaType.toStdString();
    }
    out["email_whitelist_suffix"] = parseEmailWhitelistSuffix(siteData, authEmail);
    return out;
}

QCoro::Task<Json> TessivHttp::loadSiteConfigForWithdraw()
{
    // The base the request goes to: a reply read after a change of base must not pass for the new base's.
    const QString base = _http.options().baseUrl;
    // Both parts must match, so a change of base causes a new request. Nothing in this method lets
    // an entry expire.
    if (siteConfig && siteConfigBase == base) {
        co_return *siteConfig;
    }
    RequestOptions request = jsonOpts();
    request.path = QStringLiteral("common/site/config");
    std::optional<Json> data;
    try {
        const HttpResponse response = co_await _http.fetch(request);
        if (response.statusCode == 200) {
            data = TessivAdapters::mapFromEnvelope(response.data);
        }
    } catch (const std::exception&) {
        // A failed fetch ends in the same state as a status other than 200 or a reply without a
        // map: no data, and one common error below. The cache is not touched on that path.
        data.reset();
    }
    if (!data) {
        throw MessageError(texts().getWithdrawConfigFailedServerError());
    }
    siteConfig = data;
    // The base saved before the wait is stored, not the current one. If the base moves from A to B
    // during the request, the reply is filed under A and the next call for B fetches again.
    siteConfigBase = base;
    co_return *data;
}

} // namespace korvel::panel
