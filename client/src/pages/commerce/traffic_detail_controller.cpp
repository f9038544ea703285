/*
 * Loads the day rows of the panel and reports each step through changed, so a listener can redraw
 * from the getters alone. handleRefresh wraps fetchTrafficLogs in a flag of its own, which is held
 * a little longer than the load itself.
 */
#include "pages/commerce/traffic_detail_controller.h"

#include "l10n/app_localizations.h"
#include "pages/screen/panel_call.h"
#include "panel/api_service.h"
#include "util/format.h"

#include <QPointer>

namespace korvel::commerce {

TrafficDetailController::TrafficDetailController(Services services, QObject* parent)
    : QObject(parent), _services(std::move(services))
{
}

QCoro::Task<> TrafficDetailController::fetchTrafficLogs()
{
    _isLoading = true;
    _errorMessage.reset();
    emit changed();
    screen::PanelCallSetup setup;
    setup.sessionExpired = _services.sessionExpired;
    setup.doing = QStringLiteral("the traffic history");
    QCoro::Task<QList<TrafficLog>> call = _services.api->fetchTrafficLogs();
    screen::PanelReply<QList<TrafficLog>> reply = co_await screen::callPanel(this, std::move(call), setup);
    if (reply.gone()) {
        co_return;
    }
    // A failed load keeps the rows of the last good one. A blank error text falls back to the
    // localized message.
    if (reply.failed()) {
        const QString text = reply.error.trimmed();
        _errorMessage = text.isEmpty() ? l10n::currentAppLocalizations().getTrafficLogFailed() : text;
    } else {
        _trafficLogs = std::move(*reply.value);
    }
    _isLoading = false;
    emit changed();
}

QCoro::Task<> TrafficDetailController::handleRefresh()
{
    if (_isRefreshing) {
        co_return;
    }
    _isRefreshing = true;
    emit changed();
    // The object may be destroyed during either wait, so the guard is tested after each one before
    // a member is touched.
    const QPointer self(this);
    co_await fetchTrafficLogs();
    if (!self) {
        co_return;
    }
    // isLoading is already false here: the new rows can show while the refresh flag stays up for
    // another 500 ms.
    co_await _services.clock->sleep(kRefreshSettleMs);
    if (!self) {
        co_return;
    }
    _isRefreshing = false;
    emit changed();
}

QString TrafficDetailController::formatBytes(qint64 bytes)
{
    return num_ext::traffic(static_cast<double>(bytes)).show();
}

QString TrafficDetailController::formatDate(qint64 unixTime)
{
    return dateTimeFromUnixEpoch(unixTime).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace korvel::commerce
