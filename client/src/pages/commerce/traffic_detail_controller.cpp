#include "pages/commerce/traffic_detail_controller.h"

#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "panel/api_service.h"
#include "panel/session_expiry.h"
#include "util/common_print.h"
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
    const QPointer self(this);
    std::exception_ptr failure;
    QList<TrafficLog> logs;
    try {
        logs = co_await _services.api->fetchTrafficLogs();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && panel::isSessionInvalidApiError(failure)) {
        // As the invite page does: an ended session goes back to the login screen.
        if (_services.sessionExpired) {
            co_await _services.sessionExpired();
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        QString text;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            text = withoutExceptionWord(QString::fromUtf8(e.what())).trimmed();
        } catch (...) {
            CommonPrint::logCaught(QStringLiteral("the traffic history"));
        }
        _errorMessage = text.isEmpty() ? l10n::currentAppLocalizations().getTrafficLogFailed() : text;
    } else {
        _trafficLogs = std::move(logs);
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
    const QPointer self(this);
    co_await fetchTrafficLogs();
    if (!self) {
        co_return;
    }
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
