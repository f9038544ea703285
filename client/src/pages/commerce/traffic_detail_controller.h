#pragma once

// The traffic history without pixels: the day rows of the panel, the refresh of the title bar and the texts of a
// day card. An ended session leads to the login screen.

#include "async/clock.h"
#include "models/panel_invite.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace korvel::panel {
class ApiService;
}

namespace korvel::commerce {

class TrafficDetailController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kRefreshSettleMs = 500;

    struct Services {
        panel::ApiService* api = nullptr; // not owned
        Clock* clock = nullptr;           // not owned
        std::function<QCoro::Task<>()> sessionExpired;
    };

    explicit TrafficDetailController(Services services, QObject* parent = nullptr);

    bool isLoading() const { return _isLoading; }
    bool isRefreshing() const { return _isRefreshing; }
    const std::optional<QString>& errorMessage() const { return _errorMessage; }
    const QList<TrafficLog>& trafficLogs() const { return _trafficLogs; }

    QCoro::Task<> fetchTrafficLogs();
    QCoro::Task<> handleRefresh();

    // The shared byte formatter of the utilities.
    static QString formatBytes(qint64 bytes);
    static QString formatDate(qint64 unixTime);

signals:
    void changed();

private:
    Services _services;
    QList<TrafficLog> _trafficLogs;
    bool _isLoading = true;
    bool _isRefreshing = false;
    std::optional<QString> _errorMessage;
};

} // namespace korvel::commerce
