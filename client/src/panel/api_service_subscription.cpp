// The signed-in account's two records most screens depend on: the current subscription (with the link the
// profile is downloaded from) and the user, in both families, each fetch shared by concurrent callers.

#include "models/constants.h"
#include "panel/api_service.h"
#include "panel/panel_texts.h"
#include "util/common_print.h"

#include <QPointer>

namespace korvel::panel {
namespace {

// A non-empty "message" (else "msg") while "data" is absent, null or false.
std::optional<QString> refusal(const Json& body)
{
    // Only an object can carry a refusal. Other shapes are left to the callers, which have their
    // own errors for them.
    if (!body.is_object()) {
        return std::nullopt;
    }
    QString message;
    for (const char* key : {"message", "msg"}) {
        if (const Json& value = jsonField(body, key); !value.is_null()) {
            message = jsonValueText(value);
            break;
        }
    }
    const Json& data = jsonField(body, "data");
    // A message alone is no refusal: {"message":"ok","data":{}} passes, while the same message
    // with data null or false is refused. A 0 or an empty text in data counts as data.
    const bool noData = data.is_null() || (data.is_boolean() && !data.get<bool>());
    return !message.isEmpty() && noData ? std::optional<QString>(message) : std::nullopt;
}

} // namespace

// Turns the configured path into one the panel serves. Blank gives /user/getSubscribe, "sub"
// becomes "/sub" and then "/user/sub", and "a/b" becomes "/a/b" and stays there, as a path with a
// second slash is taken as complete.
QString ApiService::resolveV2SubscribeApiPath() const
{
    const std::optional<RemoteConfig> config = _config.currentConfig();
    QString path = config ? config->subscribePath.trimmed() : QString();
    if (path.isEmpty()) {
        return QStringLiteral("/user/getSubscribe");
    }
    if (!path.startsWith(u'/')) {
        path.prepend(u'/');
    }
    if (path.indexOf(u'/', 1) < 0 && !path.startsWith(QStringLiteral("/user/"))) {
        path.prepend(QStringLiteral("/user"));
    }
    return path;
}

// A link of blanks alone counts as missing, which keeps fetchSubscribeInfoResolvingUrl retrying.
bool ApiService::hasClientSubscribeUrl(const SubscribeResponse& response)
{
    return !response.data.subscribeUrl.value_or(QString()).trimmed().isEmpty();
}

// An unforced call joins a request already running and shares its result or error. A forced call
// waits for that request to end, for kForcedFetchWaitMs at most, and then starts its own.
QCoro::Task<SubscribeResponse> ApiService::fetchSubscribeInfo(bool forceRefresh)
{
    if (!getToken()) {
        throw MessageError(texts().notLoggedInCannotGetSubscribe());
    }
    // The local shared_ptr keeps the flight alive while it is awaited, even if the member is
    // emptied or replaced meanwhile.
    if (const std::shared_ptr<Flight<SubscribeResponse>> running = _subscribeInfoInFlight) {
        if (!forceRefresh) {
            const SubscribeResponse shared = co_await running->join();
            co_return shared;
        }
        // Its outcome is not ours: a forced fetch wants a reply sent after it was asked for.
        co_await running->waitEnd(_clock, kForcedFetchWaitMs);
    }
    // Works on the same member that is tested above, which is how later callers find this request
    // and join it.
    const auto flight = Flight<SubscribeResponse>::startIn(_subscribeInfoInFlight, performFetchSubscribeInfoRequest());
    const SubscribeResponse response = co_await flight->join();
    co_return response;
}

QCoro::Task<SubscribeResponse> ApiService::performFetchSubscribeInfoRequest()
{
    const PanelOperation operation{texts().notLoggedInCannotGetSubscribe(), texts().getSubscribeInfoFailed()};
    return runOperation<SubscribeResponse>(
        operation, [this] { return fetchTessivSubscribeInfo(); }, [this] { return fetchClassicSubscribeInfo(); });
}

// The checks run from the most telling to the least: the panel's own message first, even under an
// error status, then the status and an empty body, then the shape of the data.
QCoro::Task<SubscribeResponse> ApiService::fetchClassicSubscribeInfo()
{
    RequestOptions request;
    request.path = resolveV2SubscribeApiPath();
    // Lets a 4xx reply come back as a value, so that its message can be shown instead of a bare
    // status error.
    request.acceptance = StatusAcceptance::belowServerError;
    const HttpResponse response = co_await _http->fetch(std::move(request));
    if (const std::optional<QString> message = refusal(response.data)) {
        throw MessageError(*message);
    }
    if (response.statusCode != 200 || response.body.isEmpty()) {
        throw MessageError(texts().getSubscribeInfoFailedServerError());
    }
    if (!response.data.is_object()) {
        throw MessageError(QString()); // the operation's own failed text
    }
    co_return readRecord<SubscribeResponse>(response.data);
}

// Site data may be none here; the fetch is made all the same, and fetchSubscribeInfoResolvingUrl
// tries again if the link is missing.
QCoro::Task<SubscribeResponse> ApiService::fetchTessivSubscribeInfo()
{
    const std::optional<Json> siteData = co_await loadTessivSiteDataIfNeeded();
    const SubscribeResponse response = co_await tessivHttp().fetchSubscribeInfo(siteData);
    co_return response;
}

// Repeats the fetch while the reply has no link, once for each entry of
// kSubscribeUrlRetryDelaysMs, and returns the last reply even if it still has none, so callers
// must test the link. Pass sessionPrepared only when prepareSubscribeSession has already run.
QCoro::Task<SubscribeResponse> ApiService::fetchSubscribeInfoResolvingUrl(bool forceRefresh, bool sessionPrepared)
{
    const QPointer self(this);
    if (!sessionPrepared) {
        co_await prepareSubscribeSession();
        if (!self) {
            // The object is gone, so no member may be used; the caller gets an empty response
            // without a link.
            co_return SubscribeResponse{};
        }
    }
    SubscribeResponse response = co_await fetchSubscribeInfo(forceRefresh);
    for (const qint64 delayMs : kSubscribeUrlRetryDelaysMs) {
        if (!self || hasClientSubscribeUrl(response)) {
            break;
        }
        // The pause comes before each repeat, so a first reply that has the link is returned
        // without delay.
        co_await _clock.sleep(delayMs);
        if (!self) {
            break;
        }
        // The link may need site data that was not there yet: read it again (a request only when none is kept).
        if (isTessiv()) {
            try {
                const Json site = co_await tessivHttp().loadSiteConfigForWithdraw();
                if (!self) {
                    break;
                }
                _config.cacheTessivSiteData(site);
            } catch (const std::exception&) {
                // A failed read does not end the loop, as the next fetch may bring the link
                // without it.
                CommonPrint::logCaught(QStringLiteral("reading the site configuration for the subscription link"));
            }
        }
        // Forced, so that it does not join a request sent before the site data was read again. An
        // error here reaches the caller, and the earlier reply without a link is dropped.
        response = co_await fetchSubscribeInfo(true);
    }
    co_return response;
}

// Concurrent callers share one request. Unlike fetchSubscribeInfo there is no forced form, so a
// caller may get the reply to a request sent before it asked.
QCoro::Task<UserInfoResponse> ApiService::fetchUserInfo()
{
    if (!getToken()) {
        throw MessageError(texts().notLoggedInCannotGetUserInfo());
    }
    std::shared_ptr<Flight<UserInfoResponse>> flight = _userInfoInFlight;
    if (!flight) {
        flight = Flight<UserInfoResponse>::startIn(_userInfoInFlight, performFetchUserInfo());
    }
    const UserInfoResponse response = co_await flight->join();
    co_return response;
}

QCoro::Task<UserInfoResponse> ApiService::performFetchUserInfo()
{
    const PanelOperation operation{texts().notLoggedInCannotGetUserInfo(), texts().getUserInfoFailed()};
    return runOperation<UserInfoResponse>(
        operation, [this] { return tessivHttp().fetchUserInfo(); }, [this] { return fetchClassicUserInfo(); });
}

// The shape is tested first here, so a reply that is not an object gives the server error text
// whatever its status. A refusal still goes before the status, which lets the panel's message win
// over the general text.
QCoro::Task<UserInfoResponse> ApiService::fetchClassicUserInfo()
{
    RequestOptions request;
    request.path = QStringLiteral("/user/info");
    request.acceptance = StatusAcceptance::belowServerError;
    const HttpResponse response = co_await _http->fetch(std::move(request));
    if (!response.data.is_object()) {
        throw MessageError(texts().getUserInfoFailedServerError());
    }
    if (const std::optional<QString> message = refusal(response.data)) {
        throw MessageError(*message);
    }
    if (response.statusCode != 200) {
        throw MessageError(texts().getUserInfoFailedServerError());
    }
    co_return readRecord<UserInfoResponse>(response.data);
}

// Has no result to return, so a failure reaches the caller only as an exception.
QCoro::Task<> ApiService::startNextSubscriptionPeriod()
{
    const PanelOperation operation{texts().notLoggedInCannotGetSubscribe(), texts().advanceNextPeriodFailed()};
    auto tessiv = [this] { return tessivHttp().startNextSubscriptionPeriod(); };
    auto classic = [this]() -> QCoro::Task<> {
        RequestOptions request;
        request.method = QStringLiteral("POST");
        request.path = QStringLiteral("/user/newPeriod");
        request.contentType = kFormContentType;
        // Any status is let through, so that nextPeriodAccepted judges the whole reply.
        request.acceptance = StatusAcceptance::any;
        const HttpResponse response = co_await _http->fetch(std::move(request));
        TessivHttp::nextPeriodAccepted(response);
    };
    return runOperation<void>(operation, tessiv, classic);
}

} // namespace korvel::panel
