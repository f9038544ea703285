#pragma once

// The connections view's state: the core's live connections read by the page's foreground poll, filtered by the
// scaffold's keywords and search, closed one by one or all at once. The texts of a row and of the detail are pure
// functions, so they are tested without pixels; remote addresses are masked wherever they are shown.

#include "models/core_records.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

namespace korvel::core {
class CoreController;
}

namespace korvel::l10n {
class AppLocalizations;
}

namespace korvel::home {

// "tcp://****.c/1.***.***.*4:443": the network, the masked host and destination joined by "/", then the port.
QString maskedListDesc(const TrackerInfo& info);
// The process (with its uid) and " · " when there is one, then the traffic "1KB ↑ 2KB ↓".
QString connectionSourceText(const TrackerInfo& info);
// The detail's label and value rows, in order, the empty ones left out; the chains are not among them (they are
// shown as chips).
QList<QPair<QString, QString>> connectionDetailRows(const TrackerInfo& info, const l10n::AppLocalizations& texts);

class ConnectionsController : public QObject {
    Q_OBJECT

public:
    // core outlives the controller.
    explicit ConnectionsController(core::CoreController& core, QObject* parent = nullptr);

    const TrackerInfosState& state() const { return _state; }
    // The connections that pass the keywords and the search, in the core's order.
    QList<TrackerInfo> shown() const { return _state.list(); }

    // One poll step: the answer is applied only while stillCurrent() says so.
    QCoro::Task<> poll(std::function<bool()> stillCurrent);
    // One read outside the polling, applied while the controller lives.
    QCoro::Task<> refresh();
    // Closes one connection and reads again; a failed close is logged and read on the next poll.
    QCoro::Task<> closeConnection(QString id);
    // Asks the core to close every connection without waiting for it, then reads again.
    QCoro::Task<> closeAll();

    void setQuery(const QString& query);
    void setKeywords(const QList<QString>& keywords);

signals:
    void stateChanged();

private:
    QCoro::Task<std::optional<QList<TrackerInfo>>> readConnections();
    void applyConnections(const QList<TrackerInfo>& list);
    void setState(TrackerInfosState state);

    core::CoreController& _core;
    TrackerInfosState _state;
};

} // namespace korvel::home
