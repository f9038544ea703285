#pragma once

// ApiService: the one client of the panel. It speaks the classic API (form or JSON requests under ".../api/v1",
// replies with "data" and "message") and, through TessivHttp, the Tessiv API, choosing per call from the remote
// configuration in force; screens always get classic shapes and user texts. It owns the panel's HTTP client:
// base URL and default headers from the current API base, the token in the Authorization header of requests to
// the panel's origin only, a 10 MiB reply cap, and the replay chain of transient failures (three replays after 1,
// 2 and 3 s, one host failover, one replay through the fallback proxy). A gate of 10 slots bounds the gated
// calls; requests made while a failover has emptied the base URL wait for its result.

#include "async/clock.h"
#include "panel/commerce_types.h"
#include "panel/fallback_proxy.h"
#include "panel/http_client.h"
#include "panel/http_environment.h"
#include "async/completion.h"
#include "panel/panel_error.h"
#include "panel/remote_config_service.h"
#include "panel/tessiv_http.h"
#include "async/flight.h"
#include "models/panel_account.h"

#include <QCoroTask>
#include <QObject>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace korvel::storage {
class Preferences;
class SecurePreferences;
} // namespace korvel::storage

namespace korvel::panel {

// How a classic reply body is judged (the failure text, and when it fails the call).
struct ClassicReplyRule {
    enum class Variant {
        message,           // "message" as text fails when "data" is absent or null
        messageOrMsg,      // the same with "message", else "msg", trimmed and non-empty
        messageWithStatus, // as message, and also fails when the status is not 200
    };
    Variant variant = Variant::message;
    // The text for a body that is not a map or holds no data.
    QString serverErrorText;
};

// The texts of one panel operation.
struct PanelOperation {
    // Set for operations that need a signed-in user.
    std::optional<QString> notLoggedInText;
    // The fallback of the failure mapping.
    QString failedText;
};

class ApiService : public QObject, private HttpInterceptor {
    Q_OBJECT

public:
    static constexpr int kMaxInFlight = 10;
    static constexpr qint64 kMaxResponseBytes = 10 * 1024 * 1024;
    static constexpr qint64 kConnectTimeoutMs = 30'000;
    static constexpr qint64 kSendTimeoutMs = 30'000;
    static constexpr qint64 kReceiveTimeoutMs = 35'000;
    static constexpr int kMaxRedirects = 3;
    static constexpr int kMaxReplays = 3;

    // None of the references is owned; all must outlive the service.
    ApiService(RemoteConfigService& config, FallbackProxy& fallbackProxy, const HttpEnvironment& environment,
               Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~ApiService() override;

    HttpClient& http() { return *_http; }
    TessivHttp& tessivHttp();
    RemoteConfigService& config() { return _config; }

    // The panel token exactly as the panel gave it; none when signed out. Read by every request as it is sent.
    std::optional<QString> getToken() const { return _authorization; }
    void setToken(std::optional<QString> token) { _authorization = std::move(token); }

    // A configuration is in force and names the Tessiv panel.
    bool isTessiv() const;

    // Makes url the current API base; a change to another value drops the Tessiv caches. Then applies it.
    void changeApiBase(const std::optional<QString>& url);
    // Applies the current API base (trimmed, with a trailing "/") and the three default headers to the client.
    void applyBaseUrl();
    // Drops the Tessiv transport's caches.
    void clearTessivCaches();
    // Writes the current API base to the saved session after a failover; set by the session code.
    void setBaseUrlPersister(std::function<QCoro::Task<>()> persist) { _persistBaseUrl = std::move(persist); }

    // Connect and send 15 s, receive 20 s: for requests a person is waiting on.
    static RequestOptions withInteractiveTimeout(RequestOptions options);

    // Runs call inside the request gate: after the remote configuration is loaded, in one of 10 slots, first
    // come first served. The slot is released whether the call succeeds or fails.
    template <class T>
    QCoro::Task<T> executeRequest(std::function<QCoro::Task<T>(std::shared_ptr<CancelToken>)> call);

    // What an operation throws for a failure: a MessageError with the user's text, or the failure itself when
    // it is an error object of its own (a format error of decoding and the like).
    static std::exception_ptr handleError(std::exception_ptr failure, const QString& fallback);
    // "message", else "msg", as trimmed non-empty text; none for a body that is not a map.
    static std::optional<QString> apiErrorFromBody(const Json& body);

    // The steps every panel operation takes: the sign-in check, the family choice (tessiv may be empty for
    // operations only the classic panel has), and the failure mapping of both families.
    template <class T>
    QCoro::Task<T> runOperation(PanelOperation operation, std::function<QCoro::Task<T>()> tessiv,
                                std::function<QCoro::Task<T>()> classic);
    // Sends a classic request and judges its reply; gives the whole body, a map that holds data.
    QCoro::Task<Json> classicRequest(RequestOptions request, ClassicReplyRule rule);

    int inFlightCount() const { return _inFlight; }
    int waitingCount() const { return static_cast<int>(_waiters.size()); }
    bool isFailoverRunning() const { return _failoverRunning; }

signals:
    // An order was made or cancelled through this client: the number of unpaid orders moved.
    void ordersChanged();
    // Commission was moved to the balance or withdrawn through this client: the account's money moved.
    void balancesChanged();

private:
    QCoro::Task<> onRequest(RequestOptions& request) override;
    QCoro::Task<std::optional<HttpResponse>> onError(const HttpFailure& failure) override;

    QCoro::Task<> waitForRequestSlot();
    void releaseRequestSlot();

    bool isPanelAddress(const QUrl& url) const;

    // The replay chain, one step each; every step gives a reply or throws the failure the caller sees.
    QCoro::Task<HttpResponse> retry(RequestOptions request);
    QCoro::Task<HttpResponse> failoverViaOss(RequestOptions request);
    QCoro::Task<HttpResponse> retryWithEmbeddedProxyOrFail(RequestOptions request);
    [[noreturn]] void rejectAfterRetries(const RequestOptions& request) const;
    void endFailover();

    RemoteConfigService& _config;
    FallbackProxy& _fallbackProxy;
    const HttpEnvironment& _environment;
    Clock& _clock;
    std::unique_ptr<HttpClient> _http;
    std::unique_ptr<TessivHttp> _tessivHttp;
    std::optional<QString> _authorization;
    std::shared_ptr<CancelToken> _sharedCancelToken;
    std::function<QCoro::Task<>()> _persistBaseUrl;

    int _inFlight = 0;
    std::deque<Completer<>> _waiters;

    bool _failoverRunning = false;
    Completer<> _failoverDone;

    // Account and session (bodies in api_service_session.cpp, api_service_account.cpp and
    // api_service_subscription.cpp)
public:
    static inline const QString kAuthTokenKey = QStringLiteral("auth_token");
    static inline const QString kApiBaseUrlKey = QStringLiteral("api_base_url");
    static inline const QString kEmailKey = QStringLiteral("email");
    static inline const QString kPasswordKey = QStringLiteral("password");
    static inline const QString kLastTokenRefreshAtKey = QStringLiteral("last_token_refresh_at");
    static constexpr int kMinPasswordLength = 6;
    static constexpr qint64 kStartupSessionWaitMs = 12'000;
    static constexpr qint64 kSubscribeSessionStartupWaitMs = 8'000;
    static constexpr qint64 kSubscribeSessionCheckLimitMs = 20'000;
    static constexpr qint64 kForcedFetchWaitMs = 30'000;
    // The waits before the further attempts of a subscription fetch that gave no link.
    static constexpr qint64 kSubscribeUrlRetryDelaysMs[] = {800, 2'000, 3'000};

    // Where the saved session lives; without stores nothing is read or written. Neither is owned.
    void setSessionStores(storage::SecurePreferences* secure, storage::Preferences* plain);

    // Signs in with the family in force, saves the token and prepares the subscribe session; gives the reply's
    // data map. Only the e-mail is trimmed: a password is sent exactly as typed.
    QCoro::Task<Json> login(QString email, QString password, std::optional<QString> cfToken = std::nullopt);
    QCoro::Task<> saveToken(QString token);
    QCoro::Task<> loadSavedToken();
    QCoro::Task<> clearSavedToken();
    // Makes url the current API base (the Tessiv root of it under a Tessiv configuration) and saves it when not
    // empty; a change to another value drops the Tessiv caches.
    void updateBaseUrl(const std::optional<QString>& url);
    QCoro::Task<> persistApiBaseUrl();
    QCoro::Task<> loadSavedApiBaseUrl();
    // Signs in once more with the saved credentials (single flight); true when that worked.
    QCoro::Task<bool> refreshTokenOnAppStartup();
    // Waits for a start-up renewal that runs, at most timeoutMs; quiet on time-out and failure.
    QCoro::Task<> awaitStartupSessionReady(qint64 timeoutMs = kStartupSessionWaitMs);
    // An API host ready, the start-up sign-in settled and the Tessiv site data loaded. Never fails.
    QCoro::Task<> prepareSubscribeSession();
    // The Tessiv site data kept by the configuration service, else read and kept; none when it cannot be had.
    QCoro::Task<std::optional<Json>> loadTessivSiteDataIfNeeded();

    // The sign-in screens' operations. The reply map of a registration.
    QCoro::Task<Json> registerAccount(std::optional<QString> captcha, std::optional<QString> captchaId,
                                      std::optional<QString> cfToken, QString email, std::optional<QString> emailCode,
                                      QString inviteCode, QString password);
    QCoro::Task<> sendEmailVerify(QString email, bool isForget);
    QCoro::Task<> resetPassword(QString email, QString emailCode, QString password);
    QCoro::Task<bool> changePassword(QString oldPassword, QString newPassword);
    // The Tessiv picture captcha, whatever the family in force.
    QCoro::Task<TessivAdapters::CaptchaPair> fetchTessivCaptchaGenerate();
    // The common configuration of the sign-in screens (their site flags), kept per family.
    QCoro::Task<Json> fetchEmailWhitelistConfig();
    // At least three counters (the first two: unread tickets and open orders); none on any failure or when
    // signed out. Concurrent callers share one request.
    QCoro::Task<std::optional<QList<qint64>>> fetchUserStat();
    // The text to show for today's check-in; fails when the panel refuses it.
    QCoro::Task<QString> checkIn();

    // The current subscription. Concurrent unforced callers share one request; a forced one waits for a running
    // request (at most 30 s) and then sends its own.
    QCoro::Task<SubscribeResponse> fetchSubscribeInfo(bool forceRefresh = false);
    // fetchSubscribeInfo, tried up to three more times (after 0.8, 2 and 3 s) while the subscription has no
    // link; the last reply is the result, with or without a link.
    QCoro::Task<SubscribeResponse> fetchSubscribeInfoResolvingUrl(bool forceRefresh, bool sessionPrepared = false);
    // The signed-in user; concurrent callers share one request.
    QCoro::Task<UserInfoResponse> fetchUserInfo();
    QCoro::Task<> startNextSubscriptionPeriod();
    // The remote configuration's "SubPath" under "/user/", or "/user/getSubscribe".
    QString resolveV2SubscribeApiPath() const;
    static bool hasClientSubscribeUrl(const SubscribeResponse& response);

private:
    QCoro::Task<Json> performLogin(QString email, QString password, std::optional<QString> cfToken);
    QCoro::Task<Json> classicLogin(QString email, QString password, std::optional<QString> cfToken);
    QCoro::Task<bool> performStartupRefresh();
    QCoro::Task<SubscribeResponse> performFetchSubscribeInfoRequest();
    QCoro::Task<SubscribeResponse> fetchClassicSubscribeInfo();
    QCoro::Task<SubscribeResponse> fetchTessivSubscribeInfo();
    QCoro::Task<UserInfoResponse> performFetchUserInfo();
    QCoro::Task<UserInfoResponse> fetchClassicUserInfo();
    QCoro::Task<std::optional<QList<qint64>>> performFetchUserStat();
    QCoro::Task<std::optional<QList<qint64>>> fetchClassicUserStat();
    // The request of the site flags, through the request gate.
    QCoro::Task<Json> gatedCommConfigRequest(bool tessiv);
    QCoro::Task<Json> fetchCommConfigFromPanel(bool tessiv, std::shared_ptr<CancelToken> cancelToken);

    storage::SecurePreferences* _securePreferences = nullptr;
    storage::Preferences* _preferences = nullptr;
    std::optional<Future<bool>> _startupSession;
    // Set while the start-up renewal signs in, so that its own subscribe session does not wait for itself.
    bool _startupSigningIn = false;
    std::shared_ptr<Flight<SubscribeResponse>> _subscribeInfoInFlight;
    std::shared_ptr<Flight<UserInfoResponse>> _userInfoInFlight;
    std::shared_ptr<Flight<std::optional<QList<qint64>>>> _userStatInFlight;

    // Commerce, support, referral and updates (bodies in api_service_*.cpp and app_update.cpp)
public:
    // The notices, kept 60 s for the session that fetched them; concurrent callers share one request, and a
    // forced refresh joins a request still running.
    QCoro::Task<QList<Json>> fetchNotices(bool forceRefresh = false);
    // Forgets the kept notices; a request still running keeps its result to itself.
    void clearNoticesCache();
    // The withdrawal configuration: "withdraw_methods" and "currency_symbol" among others.
    QCoro::Task<Json> fetchWithdrawConfig();
    // Withdraws the commission to an account by a method of the configuration; moves commission to the balance.
    QCoro::Task<bool> submitWithdraw(QString account, QString method);
    QCoro::Task<bool> transferCommission(qint64 amountCents);

    // Orders and payment. Trade numbers name orders in both families.
    QCoro::Task<OrderResponse> fetchOrders();
    QCoro::Task<OrderDetail> fetchOrderDetail(QString tradeNo);
    QCoro::Task<QString> createOrder(qint64 planId, QString period, std::optional<QString> couponCode);
    QCoro::Task<bool> cancelOrder(QString tradeNo);
    QCoro::Task<qint64> checkOrderStatus(QString tradeNo);
    QCoro::Task<QList<PaymentMethod>> fetchPaymentMethods();
    // {"type", "data"}: type 0 a QR code's content, otherwise a link; data "true", "1" or "success" when paid.
    QCoro::Task<Json> submitPayment(QString tradeNo, qint64 paymentMethodId);
    QCoro::Task<QString> createBalanceRechargeOrder(qint64 amountCents, qint64 paymentMethodId);
    QCoro::Task<TessivOrderResult> createTessivBalanceRechargeOrder(qint64 amountCents, qint64 paymentMethodId);
    QCoro::Task<TessivOrderResult> createTessivPlanOrderWithPayment(std::optional<QString> couponCode,
                                                                    qint64 paymentMethodId, QString period,
                                                                    qint64 planId, std::optional<qint64> quantity);
    QCoro::Task<TessivOrderPre> previewTessivOrder(std::optional<QString> couponCode, qint64 quantity, qint64 planId);
    // The coupon as a map for Coupon::fromJson.
    QCoro::Task<Json> checkCoupon(QString code, qint64 planId);
    // Plans: the list and one plan with its billing options; failures reach the caller as they are.
    QCoro::Task<PlanResponse> fetchPlans();
    QCoro::Task<PlanDetail> fetchPlanDetail(qint64 planId);

    // Tickets.
    QCoro::Task<QList<Ticket>> fetchTickets();
    QCoro::Task<Ticket> fetchTicketDetail(qint64 ticketId);
    QCoro::Task<bool> createTicket(QString subject, qint64 level, QString message);
    QCoro::Task<bool> replyTicket(qint64 ticketId, QString message);
    QCoro::Task<bool> closeTicket(qint64 ticketId);

    // Knowledge centre: article summaries by category and one article. The Tessiv panel serves them without a
    // token and in its own language.
    QCoro::Task<KnowledgeListResponse> fetchKnowledgeList(QString language);
    QCoro::Task<KnowledgeDetailResponse> fetchKnowledgeDetail(qint64 id, QString language);

    // Referral and usage: invite codes with their statistics, the commission records, the daily traffic and the
    // gift cards of the two dialects (the Xboard one when the configuration's "exchange" is 2).
    QCoro::Task<InviteCodeResponse> fetchInviteCodes();
    QCoro::Task<> createInviteCode();
    QCoro::Task<CommissionRecordsResponse> fetchCommissionDetails();
    QCoro::Task<QList<TrafficLog>> fetchTrafficLogs();
    QCoro::Task<bool> redeemGiftCard(QString code);
    QCoro::Task<bool> redeemXboardGiftCard(QString code);

    // Origin and Referer of the panel for the classic checkout; none without a host.
    HttpHeaders checkoutContextHeaders() const;

    // The update information {"version", "forceUpdate", "body", "download_url"}; none when there is none to be had.
    QCoro::Task<std::optional<Json>> checkAppUpdate();
    // The More page's link groups from an address or a DNS name; none when they cannot be had.
    QCoro::Task<std::optional<MoreLinkConfig>> fetchMoreLinkConfig(QString source);
    UpdateSources& updateSources() { return _updateSources; }
    // The record of an update document, the "windows" entry of its "platforms" winning; an installer address
    // that is not https is left out.
    static Json extractPlatformSpecificUpdateInfo(const Json& document);

private:
    // One notice request; it keeps its result only while the session it started under is still in force.
    QCoro::Task<QList<Json>> performFetchNotices(quint64 generation, QString sessionKey);
    QString noticeSessionKey() const;
    QCoro::Task<std::optional<Json>> fetchUpdateJsonFromUrl(QString url);
    QCoro::Task<std::optional<Json>> fetchDnsTxtDocument(QString name, bool forLinks);

    NoticeCache _notices;
    UpdateSources _updateSources = UpdateSources::fromBuild();
};

template <class T>
QCoro::Task<T> ApiService::executeRequest(std::function<QCoro::Task<T>(std::shared_ptr<CancelToken>)> call)
{
    co_await _config.ensureOssConfigLoaded();
    co_await waitForRequestSlot();
    std::optional<T> value;
    std::exception_ptr failure;
    try {
        value.emplace(co_await call(_sharedCancelToken));
    } catch (...) {
        failure = std::current_exception();
    }
    releaseRequestSlot();
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::move(*value);
}

template <class T>
QCoro::Task<T> ApiService::runOperation(PanelOperation operation, std::function<QCoro::Task<T>()> tessiv,
                                        std::function<QCoro::Task<T>()> classic)
{
    std::exception_ptr failure;
    try {
        if (operation.notLoggedInText && !getToken()) {
            throw MessageError(*operation.notLoggedInText);
        }
        if (tessiv && isTessiv()) {
            co_return co_await tessiv();
        }
        co_return co_await classic();
    } catch (...) {
        failure = std::current_exception();
    }
    std::rethrow_exception(handleError(failure, operation.failedText));
}

} // namespace korvel::panel
