#pragma once

// TessivAdapters: the rules of the Tessiv panel's reply envelope ({code, data, message | msg}), its lenient
// number and flag readers, its API-root address rules and the language it is asked in. Pure functions that
// never fail: a value of an unexpected kind gives none, false or the empty text.

#include "base/json.h"
#include "models/panel_account.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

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

    // Commerce, support and referral conversions into the classic shapes (bodies in tessiv_commerce_adapters.cpp).
    // The notices of an announcement list: rows whose "show" is present and not true are left out.
    static QList<Json> announcementRowsFromEnvelope(const Json& envelope);
    // A pop-up or pinned announcement carries the client tag "Drevik"; a pinned one also "pinned".
    static Json announcementRowToLegacyNoticeJson(const Json& row);
    // {"currency_symbol", "withdraw_methods"} of the site data; the last non-empty list of methods offered wins.
    static Json withdrawCompatFromSiteConfig(const Json& site);

    // Plans. Months per billing unit: 12 for years, 3 for quarters or seasons, 1 for months, 0 for weeks, else 1.
    static int monthsPerBillingUnit(const QString& unitTime);
    static QString unitTimeDisplayKey(const QString& unitTime);
    static QList<Json> normalizeDiscountTiers(const Json& value);
    // The paid share of a tier ("discount" 90: 0.9); none counts as 1.
    static std::optional<double> subscribeDiscountMultiplier(const Json& tier);
    // The price of a period of months, in whole billing units; none for a period that is no whole number of them.
    static std::optional<qint64> subscribePriceForMonths(qint64 unitPrice, const Json& discount, int months,
                                                         const QString& unitTime);
    static std::optional<double> tierDiscountOffPercentFromPayPercent(std::optional<double> payPercent);
    static Json subscribeBillingOptionsFromRow(const Json& row);
    static Json subscribeRowToLegacyPlanJson(const Json& row);
    // The shown rows as classic plans, ascending by "sort".
    static Json subscribeCatalogToLegacyPlans(const Json& rows);
    static std::optional<Json> findSubscribeRowById(const Json& rows, qint64 id);
    // "tessiv_q_<n>" with n at least 1.
    static std::optional<qint64> tessivPeriodTypeToQuantity(const QString& code);
    // tessiv_q_ codes, then the six fixed period codes.
    static std::optional<qint64> periodTypeToQuantity(const QString& code);
    static std::optional<qint64> resolvePurchaseQuantity(const QString& code, std::optional<qint64> quantity);

    // Orders and payment.
    static Json orderRowToLegacyOrderJson(const Json& row);
    static Json planJsonFromOrderRow(const Json& row);
    static QString orderTypeToPeriod(const Json& type, const Json& quantity);
    // 2 paid, 3 and 4 cancelled, 5 completed; anything else waiting.
    static qint64 orderStatusToLegacy(const Json& status);
    static QString orderPaymentFieldValue(qint64 paymentMethodId);
    // {"type", "data"} of a checkout reply; none when it holds no payment text. Throws MessageError with the
    // envelope's failure text when the envelope is not ok.
    static std::optional<Json> checkoutResultFromEnvelope(const Json& body);
    static int checkoutTypeToInt(const Json& type, const QString& paymentText);
    // <portal origin>/#/payment?order_no=%22<order>%22; none without an order number or a portal origin.
    static std::optional<QString> checkoutReturnUrl(const QString& apiBase, const QString& orderNo);
    static Json normalizeTessivPaymentMethodRow(Json row);

    // Knowledge centre (bodies in tessiv_knowledge_adapters.cpp). The shown documents of a list by category, in
    // the order categories first appear, each newest first.
    static Json documentsEnvelopeToLegacyKnowledgeData(const Json& envelope);
    static Json documentRowToLegacyKnowledgeItem(const Json& row);
    // The first tag's text, or its "name", "title" or "label"; "默认" when that gives nothing.
    static QString documentCategory(const Json& row);
    static Json documentToLegacyKnowledgeDetail(const Json& row, const QString& language);

    // Referral and usage (bodies in tessiv_rewards_adapters.cpp). A null stats or site means none.
    static Json inviteCodeResponseToLegacyJson(const Json& stats, const Json& site, const Json& user);
    // The user's own percentage above 0, else the site's invite setting, else 0.
    static qint64 resolveReferralPercentage(const Json& site, const Json& user);
    static std::optional<Json> inviteConfigFromSiteData(const Json& site);
    // {"data": rows, "total"}; rows without an id are numbered by position from 1.
    static Json commissionLogsEnvelopeToLegacyJson(const Json& envelope);
    static Json commissionLogToLegacyJson(const Json& row, qint64 position);
    static QList<Json> trafficLogMapsFromTrafficStatsResponse(const Json& reply);
    // {"u", "d", "record_at", "server_rate"}; a row with only an ISO date gets that day's local midnight in ms.
    static Json trafficLogMapFromRow(const Json& row);

    // Tickets: Tessiv status 3 is processed (2), 4 and above closed (1), below 0 open (0).
    static Json ticketRowToLegacyJson(const Json& row);
    static Json followRowToLegacyMessage(const Json& row, qint64 ticketId, qint64 userId);
    static qint64 inferTicketReplyStatus(const Json& row);
    static bool followIsFromUser(const Json& row);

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

    // Account and subscription conversions (bodies in tessiv_account_adapters.cpp).
    // A picture captcha: its id (never empty) and the image bytes, when they could be decoded.
    struct CaptchaPair {
        QString id;
        std::optional<QByteArray> image;
    };
    // The id from "id", "captcha_id" or "key"; the image from the first image-like entry (or the "image" map).
    static CaptchaPair parseCaptchaGenerateData(const Json& data);
    // Bytes from base64 text or a data URL; none when blank or undecodable.
    static std::optional<QByteArray> decodeCaptchaImage(const Json& value);
    // The user's subscription reply as the classic one: the first row in force (status absent or 1), else the
    // first row, remembered as the last user subscription. No row: the empty subscription.
    static SubscribeResponse userSubscribeListToSubscribeResponse(const Json& reply, const QString& apiBase,
                                                                  const std::optional<Json>& siteData);
    // {"data": {...}} with the classic subscription keys read from a Tessiv row.
    static Json subscribeEnvelopeFromRow(const Json& row, const QString& apiBase, const std::optional<Json>& siteData);
    // The first link of resolveSubscribeUrlCandidates with the type "clash".
    static std::optional<QString> resolveSubscribeUrl(const QString& apiBase, const Json& row,
                                                      const std::optional<Json>& siteData);
    // The subscription links a row's token gives, one per host (the site's subscribe domains, the API host, then
    // extraHosts), distinct. The token and type are escaped in a query; in wildcard-domain mode, where they become
    // host labels, a token or type that is not a valid label gives no link.
    static QStringList resolveSubscribeUrlCandidates(const QString& apiBase, const QStringList& extraHosts,
                                                     const Json& row, const std::optional<Json>& siteData,
                                                     const std::optional<QString>& subscribeType = std::nullopt);
    // The API base's path prefix + "/client/subscribe", or "/v1/client/subscribe".
    static QString defaultSubscribeClientPath(const QString& apiBase);
    // The value's text, trimmed; none when absent, null or blank.
    static std::optional<QString> optionalUrl(const Json& value);
    static UserInfoResponse userToUserInfoResponse(const Json& reply);
    static std::optional<Json> firstSubscribeRow(const Json& rows);
    static std::optional<qint64> expiredAtFromRow(const Json& row);
    static QStringList collectSubscribeDomains(const Json* subscribe, const QString& apiBase,
                                               const QStringList& extraHosts);
    static std::optional<QString> hostFromApiBase(const QString& apiBase);
    // Empty when the host is blank, or in wildcard mode when the token or type cannot be a host label.
    static QString buildSubscribeUrlForDomain(const QString& host, const QString& token, const QString& type,
                                              const QString& path, bool wildcard);
};

} // namespace korvel::panel
