// The panel's notices: fetched in either family, kept 60 s for the session that fetched them.

#include "models/constants.h"
#include "panel/api_service.h"
#include "panel/panel_texts.h"

namespace korvel::panel {

// Fetches the notices and keeps them for the session named by token and base URL. fetchNotices
// empties the cache when that key changes, answers from it while it is fresh, and otherwise joins
// the running fetch or starts one. performFetchNotices asks the panel and stores the result only
// if generation and key are still those it started with.
QString ApiService::noticeSessionKey() const
{
    return getToken().value_or(QString()) + u'\n' + currentApiBaseUrl().value_or(QString());
}

void ApiService::clearNoticesCache()
{
    _notices.notices.reset();
    _notices.storedAtMs = 0;
    _notices.sessionKey.clear();
    _notices.inFlight.reset();
    // A fetch already running still holds the old number, so its result can no longer be stored
    // after a clear.
    ++_notices.generation;
}

QCoro::Task<QList<Json>> ApiService::fetchNotices(bool forceRefresh)
{
    const QString key = noticeSessionKey();
    if (_notices.sessionKey != key) {
        // Signed out, signed in again or moved to another host since the notices were kept: none of it holds.
        clearNoticesCache();
        // Set after the clear, which empties the key as well.
        _notices.sessionKey = key;
    }
    // The limit itself is already too old: with 60 s, notices stored at 1000 ms are served at
    // 60999 and fetched again at 61000.
    if (!forceRefresh && _notices.notices && _clock.nowMs() - _notices.storedAtMs < NoticeCache::kMaxAgeMs) {
        const QList<Json> copy = *_notices.notices;
        co_return copy;
    }
    std::shared_ptr<Flight<QList<Json>>> flight = _notices.inFlight;
    // A forced refresh skips the kept notices but still joins a fetch that is under way.
    if (!flight) {
        flight = Flight<QList<Json>>::startIn(_notices.inFlight, performFetchNotices(_notices.generation, key));
    }
    const QList<Json> notices = co_await flight->join();
    co_return notices;
}

QCoro::Task<QList<Json>> ApiService::performFetchNotices(quint64 generation, QString sessionKey)
{
    std::function<QCoro::Task<QList<Json>>()> tessiv = [this] { return tessivHttp().fetchNotices(); };
    std::function<QCoro::Task<QList<Json>>()> classic = [this]() -> QCoro::Task<QList<Json>> {
        RequestOptions request;
        request.path = QStringLiteral("/user/notice/fetch");
        request.acceptance = StatusAcceptance::belowServerError;
        const HttpResponse response = co_await _http->fetch(std::move(request));
        // No notices rather than an error; the empty list is then kept like a full one.
        if (response.statusCode == 404) {
            co_return QList<Json>();
        }
        const Json& body = response.data;
        const QString serverError = texts().getNoticeFailedServerError();
        if (!body.is_object()) {
            throw MessageError(serverError);
        }
        const Json data = body.contains("data") ? body["data"] : Json();
        if (body.contains("message") && !body["message"].is_null() && data.is_null()) {
            throw MessageError(jsonValueText(body["message"]));
        }
        if (response.statusCode != 200 || !data.is_array()) {
            throw MessageError(serverError);
        }
        QList<Json> notices;
        for (const Json& item : data) {
            if (item.is_object()) {
                notices.append(item);
            }
        }
        co_return notices;
    };
    const PanelOperation operation{texts().notLoggedInCannotGetNotice(), texts().getNoticeFailed()};
    // If this throws, nothing below runs and the notices kept before stay in place.
    const QList<Json> notices = co_await runOperation(operation, tessiv, classic);
    // A sign-out, another account or another host since the request began: the result is not theirs to keep.
    if (generation == _notices.generation && sessionKey == noticeSessionKey()) {
        _notices.notices = notices;
        _notices.storedAtMs = _clock.nowMs();
    }
    co_return notices;
}

} // namespace korvel::panel
