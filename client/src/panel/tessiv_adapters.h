#pragma once

// TessivAdapters: the rules of the Tessiv panel's reply envelope ({code, data, message | msg}), its lenient
// number and flag readers, its API-root address rules and the language it is asked in. Pure functions that
// never fail: a value of an unexpected kind gives none, false or the empty text.

#include "base/json.h"

#include <QString>

#include <optional>

namespace korvel::panel {

class TessivAdapters {
public:
    // "code" absent or null, or 0, 1 or 200 (as a number, truncated, or as trimmed text).
    static bool isOkEnvelope(const Json& envelope);
    // The trimmed text of "message", else of "msg", when not empty; none for anything but a map.
    static std::optional<QString> failureMessage(const Json& body);
    // The row list of an ok envelope: "data" as a list, or its "list" or "announcements" list, or the first list
    // in it that is empty or holds maps.
    static std::optional<Json> listFromEnvelope(const Json& body);
    // "data" of an ok envelope when it is a map.
    static std::optional<Json> mapFromEnvelope(const Json& body);
    // The user's subscription rows, whatever the code: "data" as a list, a single subscription map as a list
    // of one, or the first of its "list", "subscribe", "subscriptions", "records", "rows" lists.
    static std::optional<Json> extractListEnvelope(const Json& body);

    // Integers unchanged, other numbers truncated toward zero, trimmed decimal or "0x" hexadecimal text with
    // an optional sign, true 1 and false 0; none otherwise.
    static std::optional<qint64> ni(const Json& value);
    // Booleans as they are, numbers when not 0, texts "1", "true", "yes", "on" in any case; false otherwise.
    static bool truthy(const Json& value);

    // An origin becomes its Tessiv API root (origin + "/v1/"); a base that carries a path only gains a
    // trailing "/".
    static QString normalizeTessivApiBase(const QString& base);
    // The path of the base without trailing slashes ("/api/v1"), or empty.
    static QString apiPathPrefixFromBase(const QString& base);
    static QString tessivApiRootForOrigin(const QString& origin);
    // The root followed by "/common/site/config", whether or not the root ends in "/".
    static QString siteConfigUrl(const QString& root);
    // scheme://host[:port] of the API root; empty when it has no host.
    static QString portalOriginFromApiBase(const QString& root);
    // The loaded locale name with "-" for "_" ("zh-TW"); "zh-CN" before any language is loaded.
    static QString resolveTessivLanguage();

    // The register captcha of a site configuration: its type (lower case, empty when none) and whether the local
    // captcha or Turnstile is asked for.
    struct RegisterCaptchaFlags {
        QString captchaType;
        bool local = false;
        bool turnstile = false;
    };
    // The Tessiv site configuration ("data" of "common/site/config") in the shape of the classic common
    // configuration ("/guest/comm/config"), which the sign-in and registration screens read. Never fails.
    static Json siteConfigDataToLegacyCommConfig(const Json& siteData);
    // From the site data's "verify" map and the site data itself.
    static RegisterCaptchaFlags resolveRegisterCaptchaFlags(const Json& verify, const Json& siteData);
    // The e-mail domain whitelist: the site data's own list, else the suffixes of the auth.email map (none: no
    // map) when its domain-suffix switch is on.
    static Json parseEmailWhitelistSuffix(const Json& siteData, const Json* authEmail);
};

} // namespace korvel::panel
