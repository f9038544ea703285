#pragma once

// TessivHttp: the transport of the Tessiv panel API over the panel client's own HTTP client (same base URL,
// headers, token and replay chain). Paths are relative to the Tessiv API root ("auth/...", "common/...",
// "public/..."); replies come in an envelope that call() unwraps. The operations of the panel build on call()
// and convert its data into the classic shapes; the caches below are theirs.

#include "panel/commerce_types.h"
#include "panel/http_client.h"
#include "panel/tessiv_adapters.h"

#include <QString>

#include <optional>

namespace korvel::panel {

class TessivHttp {
public:
    // How an envelope is recognised as a failure; each fails with the envelope's failure text.
    enum class EnvelopeCheck {
        textWithoutData,  // a failure text while "data" is absent or null
        textOnFailedCode, // a failure text in an envelope whose code is not ok
        textOnBadStatus,  // a failure text while the status is not 200
    };
    enum class DataShape { list, map };

    // Not owned; the panel client's.
    explicit TessivHttp(HttpClient& http);

    HttpClient& http() { return _http; }

    // JSON request, every status accepted.
    static RequestOptions jsonOpts();
    // jsonOpts() that the replay chain must never send twice.
    static RequestOptions mutatingJsonOpts();

    // Sends the request and gives the envelope's data: with status 200, the list or map the envelope holds.
    // Fails with the envelope's failure text as the check finds it, else with failedText.
    QCoro::Task<Json> call(RequestOptions request, EnvelopeCheck check, DataShape shape, QString failedText);

    // Forgets the site configuration and its base, the subscribe catalogue and its language, and the last
    // user subscription.
    void clearCaches();

    // A copy of the site configuration of the current base URL: the cached one, else read from
    // "common/site/config". Fails with the text of getWithdrawConfigFailedServerError when it cannot be had.
    QCoro::Task<Json> loadSiteConfigForWithdraw();

    // The "data" of the last good site configuration reply, and the base URL it was read under.
    std::optional<Json> siteConfig;
    std::optional<QString> siteConfigBase;
    // The converted plan catalogue, and the language it was read in.
    std::optional<Json> subscribeCatalogue;
    std::optional<QString> catalogueLanguage;

    // Commerce, support, referral and updates: the Tessiv side of the panel operations, in the classic shapes
    // (bodies in tessiv_http_commerce.cpp).
    QCoro::Task<QList<Json>> fetchNotices();
    QCoro::Task<Json> fetchWithdrawConfig();
    QCoro::Task<OrderResponse> fetchOrders();
    QCoro::Task<OrderDetail> fetchOrderDetail(QString orderNo);
    QCoro::Task<QString> createOrder(qint64 planId, QString period, std::optional<QString> couponCode);
    QCoro::Task<bool> cancelOrder(QString orderNo);
    QCoro::Task<qint64> checkOrderStatus(QString orderNo);
    QCoro::Task<QList<PaymentMethod>> fetchPaymentMethods();
    QCoro::Task<Json> submitPayment(QString orderNo, QString apiBase);
    QCoro::Task<TessivOrderResult> createBalanceRechargeOrder(qint64 amountCents, qint64 paymentMethodId);
    QCoro::Task<TessivOrderResult> purchasePlanWithPayment(std::optional<QString> couponCode, qint64 paymentMethodId,
                                                           QString period, qint64 planId,
                                                           std::optional<qint64> quantity);
    QCoro::Task<TessivOrderPre> previewOrder(std::optional<QString> couponCode, qint64 quantity, qint64 planId);
    QCoro::Task<Json> checkCoupon(QString code, qint64 planId);
    QCoro::Task<bool> submitWithdraw(QString account, QString method);
    QCoro::Task<bool> transferCommission(qint64 amountCents);
    QCoro::Task<PlanResponse> fetchPlans();
    // The converted catalogue of the current language, from the cache or the panel.
    QCoro::Task<Json> fetchSubscribeCatalog();
    QCoro::Task<Json> fetchPlanDetailJson(qint64 planId);
    QCoro::Task<QList<Ticket>> fetchTickets();
    QCoro::Task<Ticket> fetchTicketDetail(qint64 ticketId);
    QCoro::Task<bool> createTicket(QString subject, QString message);
    QCoro::Task<bool> replyTicket(qint64 ticketId, QString message);
    QCoro::Task<bool> closeTicket(qint64 ticketId);

    // Knowledge centre, referral and usage (bodies in tessiv_http_knowledge.cpp and tessiv_http_rewards.cpp).
    QCoro::Task<KnowledgeListResponse> fetchKnowledgeList();
    QCoro::Task<KnowledgeDetailResponse> fetchKnowledgeDetail(qint64 id, QString language);
    QCoro::Task<InviteCodeResponse> fetchInviteCodes();
    // The Tessiv user has exactly one code; this only checks that it is there.
    QCoro::Task<> createInviteCode();
    QCoro::Task<CommissionRecordsResponse> fetchCommissionDetails();
    QCoro::Task<QList<TrafficLog>> fetchTrafficLogs();
    // Records newest first.
    static QList<TrafficLog> trafficLogsFromMaps(const QList<Json>& maps);
    QCoro::Task<bool> redeemGiftCard(QString code);
    QCoro::Task<bool> redeemXboardGiftCard(QString code);
    // An Xboard-style redemption of either family: "status" "success" with HTTP 200 is true; anything else fails
    // with the panel's message, else with the text of redeemGiftCardFailed.
    static bool xboardGiftCardRedeemed(const HttpResponse& response);

    // Account and session: the Tessiv side of sign-in, the account operations and the subscription, in the
    // classic shapes (bodies in tessiv_http_account.cpp).
    // Connect and send 15 s, receive 20 s, replayed like a classic login. Gives the data map holding the token.
    QCoro::Task<Json> login(QString email, QString password, std::optional<QString> cfToken);
    QCoro::Task<Json> registerAccount(std::optional<QString> captcha, std::optional<QString> captchaId,
                                      std::optional<QString> cfToken, QString email, std::optional<QString> emailCode,
                                      QString inviteCode, QString password);
    QCoro::Task<> sendEmailVerify(QString email, bool isForget);
    QCoro::Task<> resetPassword(QString email, QString emailCode, QString password);
    QCoro::Task<bool> changePassword(QString oldPassword, QString newPassword);
    QCoro::Task<TessivAdapters::CaptchaPair> captchaGenerate();
    // The site configuration as the classic common configuration (unprocessed).
    QCoro::Task<Json> fetchSiteConfigAsCommConfig(std::shared_ptr<CancelToken> cancelToken);
    QCoro::Task<std::optional<QList<qint64>>> fetchUserStat();
    QCoro::Task<QString> checkIn();
    // siteData none: the site configuration is read for the link, when it can be had.
    QCoro::Task<SubscribeResponse> fetchSubscribeInfo(std::optional<Json> siteData);
    QCoro::Task<UserInfoResponse> fetchUserInfo();
    // The raw user row ("data" of "public/user/info").
    QCoro::Task<Json> fetchUserRawMap();
    QCoro::Task<> startNextSubscriptionPeriod();
    // Reply rules both families share; each throws the user's text when the reply is a refusal.
    // The token of a login's data map: "auth_data", "token" or "access_token", as text.
    static QString loginToken(const Json& data);
    static Json loginDataFromReply(const HttpResponse& response);
    static bool changePasswordAccepted(const HttpResponse& response);
    // Success needs data other than false; the panel's message is then the text to show.
    static QString checkInResult(const Json& body);
    static void nextPeriodAccepted(const HttpResponse& response);

    // The current user subscription's id and raw row, process-wide.
    static inline std::optional<qint64> lastUserSubscribeId;
    static inline std::optional<Json> lastUserSubscribeRow;

private:
    HttpClient& _http;
};

} // namespace korvel::panel
