/*
 * Holds the state behind the More page: a link document fetched from the panel service and
 * carousel items read from the remote configuration. load() runs the two in that order, and body()
 * merges their flags and data into the single state a view draws. Each step announces itself
 * through changed(), while short messages for the user go out through snackBar().
 */
#include "pages/support/more_controller.h"

#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "panel/api_service.h"
#include "richtext/link_gate.h"
#include "util/common_print.h"

#include <QPointer>

namespace korvel::support {

MoreController::MoreController(panel::ApiService& api, CurrentConfig config, OpenUrl openUrl, Clock& clock,
                               QObject* parent)
    : QObject(parent), _api(api), _config(std::move(config)), _openUrl(std::move(openUrl)), _clock(clock)
{
}

// Loading lasts until both parts are done. After that an error wins over content, so a failed link
// fetch hides the carousel items too.
MoreController::Body MoreController::body() const
{
    if (_isLoading || _isCarouselLoading) {
        return Body::loading;
    }
    if (_error) {
        return Body::error;
    }
    if (!_carouselItems.isEmpty() || (_moreLinkConfig && !_moreLinkConfig->linkGroups.isEmpty())) {
        return Body::content;
    }
    return Body::empty;
}

QCoro::Task<> MoreController::load()
{
    // The caller may destroy the controller during the wait; the guarded pointer then turns null
    // and no member is touched.
    const QPointer self(this);
    co_await loadMoreConfig();
    if (self) {
        loadCarouselData();
    }
}

QCoro::Task<> MoreController::loadMoreConfig()
{
    const QPointer self(this);
    _isLoading = true;
    _error.reset();
    emit changed();
    const std::optional<RemoteConfig> config = _config ? _config() : std::nullopt;
    // Having no source is not an error: the old links are dropped and the page can still show the
    // carousel alone.
    if (!config || config->moreLinksSource.isEmpty()) {
        _isLoading = false;
        _moreLinkConfig.reset();
        emit changed();
        co_return;
    }
    std::optional<MoreLinkConfig> fetched;
    // This text remains for a fetch that returns nothing without throwing; an exception replaces
    // it.
    QString failure = QStringLiteral("no document");
    try {
        fetched = co_await _api.fetchMoreLinkConfig(config->moreLinksSource);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (fetched) {
        _moreLinkConfig = std::move(fetched);
    } else {
        _error = l10n::currentAppLocalizations().cannotGetConfigError();
        CommonPrint::log(QStringLiteral("加载更多链接配置异常: ") + failure);
    }
    _isLoading = false;
    emit changed();
}

void MoreController::loadCarouselData()
{
    const std::optional<RemoteConfig> config = _config ? _config() : std::nullopt;
    _carouselItems.clear();
    if (config) {
        for (const Carousel& item : config->carouselItems) {
            // An item without a picture address is left out, so carouselItems() can be shorter
            // than the configured list.
            if (!item.imageUrl.isEmpty()) {
                _carouselItems << item;
            }
        }
    }
    _isCarouselLoading = false;
    emit changed();
}

QCoro::Task<> MoreController::refreshWithDebounce()
{
    const qint64 now = _clock.nowMs();
    // After a press accepted at 5,000 ms, one at 5,999 is refused and one at 6,000 accepted. A
    // refused press does not move the mark, so repeated pressing cannot extend the wait.
    if (_lastRefreshMs && now - *_lastRefreshMs < kRefreshWindowMs) {
        emit snackBar(l10n::currentAppLocalizations().refreshTooFrequent());
        CommonPrint::log(QStringLiteral("刷新操作被防抖限制，距离上次刷新仅 %1ms").arg(now - *_lastRefreshMs));
        co_return;
    }
    _lastRefreshMs = now;
    co_await load();
}

void MoreController::openLink(const QString& link)
{
    // Strict parsing rejects a malformed address, where Qt's tolerant mode would try to repair it.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid()) {
        CommonPrint::log(l10n::currentAppLocalizations().unableToOpenLink() + QStringLiteral(": invalid address"));
        return;
    }
    // Only web addresses leave the client; the link gate logs anything else.
    const bool opened = richtext::openExternalLink(url, richtext::LinkSchemes::web, _openUrl);
    if (!opened) {
        emit snackBar(l10n::currentAppLocalizations().unableToOpenLink());
    }
}

QList<MoreLink> MoreController::visibleLinks(const MoreLinkGroup& group)
{
    QList<MoreLink> links;
    for (const MoreLink& link : group.links) {
        // Links without this flag are left out, so the result may be empty even for a group that
        // has links.
        if (link.requiresConnection) {
            links << link;
        }
    }
    return links;
}

// The bounds are exclusive: a width of 600 gives 4 tiles, 601 gives 5, and 380 gives 3.
int MoreController::tilesPerRow(double width)
{
    if (width > 1200) {
        return 8;
    }
    if (width > 900) {
        return 7;
    }
    if (width > 600) {
        return 5;
    }
    return width > 380 ? 4 : 3;
}

} // namespace korvel::support
