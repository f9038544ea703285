#pragma once

// A stand-in panel with a ticket desk: the classic panel's ticket operations over an in-memory list, served on
// 127.0.0.1, with the panel client pointed at it and signed in. Tests change the tickets, make operations fail
// and add staff replies between polls.

#include "async/clock.h"
#include "models/constants.h"
#include "models/panel_support.h"
#include "panel/api_service.h"
#include "panel_server/panel_server.h"
#include "panel_server/panel_stand_ins.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvel::support::testing {

class TicketDesk {
public:
    explicit TicketDesk(Clock& clock)
        : panel(PanelKind::v2board, clock), config(clock), api(config, fallbackProxy, environment, clock)
    {
        setCurrentApiBaseUrl(std::nullopt);
        config.attach(&api);
        RemoteConfig remote;
        remote.ossApiType = QStringLiteral("v2board");
        remote.apiHosts = {panel.origin()};
        config.config = remote;
        api.changeApiBase(panel.apiBase());
        api.setToken(QStringLiteral("token"));
        serve();
    }
    ~TicketDesk() { setCurrentApiBaseUrl(std::nullopt); }

    // The tickets the panel holds, in its order.
    QList<Ticket> tickets;
    // While set, the operation answers the panel's refusal with this message.
    std::optional<QString> failFetch;
    std::optional<QString> failReply;
    std::optional<QString> failClose;
    std::optional<QString> failCreate;
    // Answer false to a close.
    bool refuseClose = false;

    Ticket* find(qint64 id);
    Ticket& add(qint64 id, QString subject, qint64 status = 0, qint64 replyStatus = 0, qint64 level = 0);
    void staffReply(qint64 id, const QString& text);
    int fetches() const { return panel.countTo(panel.apiPath(QStringLiteral("/user/ticket/fetch"))); }
    int countOf(const char* path) const { return panel.countTo(panel.apiPath(QString::fromLatin1(path))); }

    standin::PanelServer panel;
    standin::StandInEnvironment environment;
    standin::StandInConfigService config;
    standin::StandInFallbackProxy fallbackProxy;
    panel::ApiService api;

private:
    void serve();
    qint64 _nextId = 100;
};

} // namespace korvel::support::testing
