#pragma once

// The account side of a stand-in panel, in the shapes each panel family sends: sign-in, the user, the current
// subscription, the counters, the daily check-in and the next period. The routes answer for one account that a
// test holds and may change between requests; a request without the account's token gets the family's
// signed-out reply (classic: HTTP 403 with a message; Tessiv: code 401, "Unauthenticated").

#include "panel_server/panel_server.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace korvel::standin {

struct StandInAccount {
    QString email = QStringLiteral("user@example.com");
    // Compared exactly: a client that trims it cannot sign in.
    QString password = QStringLiteral(" pass phrase ");
    QString token = QStringLiteral("tok-1");
    qint64 balance = 1200;
    qint64 commissionBalance = 300;
    // The subscription: its token, and the link the classic panel sends (the Tessiv panel sends none, so the
    // client builds it from the token).
    QString subscribeToken = QStringLiteral("sub-token");
    QString subscribeUrl = QStringLiteral("https://sub.example/api/v1/client/subscribe?token=sub-token");
    qint64 planId = 3;
    QString planName = QStringLiteral("Pro");
    qint64 upload = 10;
    qint64 download = 20;
    qint64 transferEnable = 1000;
    qint64 expiredAt = 1'900'000'000;
    QList<qint64> counters = {2, 1, 0};
    bool checkedInToday = false;
};

// The path of an account route in the panel's family, as the client writes it.
QString accountPath(PanelKind kind, const char* route);

// The family's success reply: classic {"data": data}, Tessiv {"code": 0, "data": data}.
HttpReply accountOk(PanelKind kind, const Json& data, int status = 200);
// The family's refusal: classic {"message", "data"?}; Tessiv {"code": 400, "message", "data"?}.
HttpReply accountRefusal(PanelKind kind, const QString& message, const Json& data = nullptr, int status = 200);

// Installs the account routes on the panel: "login", "info", "subscribe", "stat", "checkin", "newPeriod".
void installAccountRoutes(PanelServer& panel, std::shared_ptr<StandInAccount> account);

} // namespace korvel::standin
