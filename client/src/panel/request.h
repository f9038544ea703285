#pragma once

// Request: the application's general HTTP utility, beside the panel client. Three clients made by the process-wide
// overrides: the default client (the browser User-Agent), the core client (through the local proxy core when it
// runs, with the core's User-Agent), and the subscription client (always direct, 8 s to connect and 18 s between
// pieces of the reply, replies up to the build's SubscriptionDownloadMaxBytes, the subscription User-Agent, and the
// only client on which the user's "allow insecure certificate" setting applies).

#include "async/clock.h"
#include "panel/http_client.h"
#include "panel/http_environment.h"
#include "panel/remote_config_service.h"
#include "models/shared_records.h"

#include <QCoroTask>

#include <memory>

namespace korvel::panel {

class ApiService;

// A public IP-information service: where to ask and how to read its reply.
struct IpService {
    QString url;
    IpInfo (*reader)(const Json& reply) = nullptr;
};

class Request {
public:
    static constexpr qint64 kSubscriptionConnectTimeoutMs = 8'000;
    static constexpr qint64 kSubscriptionReceiveTimeoutMs = 18'000;
    // The whole subscription download, its second attempt included; the transfer is cancelled when it passes.
    static constexpr qint64 kSubscriptionDownloadLimitMs = 40'000;
    static constexpr qint64 kIpLookupLimitMs = 10'000;

    // config may be null (no remote configuration service). Neither is owned.
    Request(const HttpEnvironment& environment, const RemoteConfigService* config, Clock& clock = Clock::system(),
            QList<IpService> ipServices = defaultIpServices());
    ~Request();

    // The IP-information services of the build settings.
    static QList<IpService> defaultIpServices();

    // Downloads a subscription file directly, once more after a time-out or connection error, within
    // kSubscriptionDownloadLimitMs on the clock. Fails with a MessageError text for a bad status, a reply larger than
    // the build allows or an unknown failure, else with the client's failure (receiveTimeout when the whole download
    // took too long).
    QCoro::Task<HttpResponse> getFileResponseForUrl(const QString& url);
    // Fetches text through the core client; failures pass through as they are.
    QCoro::Task<HttpResponse> getTextResponseForUrl(const QString& url);
    // Asks every IP-information service at once, each for at most 10 s; the first answer wins. Success without
    // data when all fail; "cancelled" when the caller's token is cancelled first. Cancels the token on return.
    QCoro::Task<Result<IpInfo>> checkIp(std::shared_ptr<CancelToken> cancelToken);

    // App update check: an offer {"tag_name", "name", "version", "body", "html_url", "download_url",
    // "forceUpdate"} when the service offers a newer version than this one; none otherwise, failures included.
    QCoro::Task<std::optional<Json>> checkForUpdate(ApiService& api);

    // The subscription User-Agent: the remote configuration's "SubscribeUa" (none without a configuration), the
    // app version and the extra tag.
    QString subscriptionUserAgent() const;

    HttpClient& defaultClient() { return *_default; }
    HttpClient& coreClient() { return *_core; }
    HttpClient& subscriptionClient() { return *_subscription; }

private:
    struct IpRace;
    class UserAgentInterceptor;

    QCoro::Task<> lookupIp(IpService service, std::shared_ptr<CancelToken> callerToken, std::shared_ptr<IpRace> race);

    const HttpEnvironment& _environment;
    const RemoteConfigService* _config;
    Clock& _clock;
    QList<IpService> _ipServices;
    std::unique_ptr<HttpClient> _default;
    std::unique_ptr<HttpClient> _core;
    std::unique_ptr<HttpClient> _subscription;
    std::unique_ptr<UserAgentInterceptor> _coreAgent;
    std::unique_ptr<UserAgentInterceptor> _subscriptionAgent;
};

} // namespace korvel::panel
