#pragma once

// The sign-up and password side of a stand-in account, in the shapes each panel family sends: registration, the
// e-mail code, password reset and change, and the sign-in screens' site flags (the family's probe route answers
// with them). A code sent to an address is the one a registration or reset for it must carry.

#include "panel_server/account_routes.h"

#include <QMap>
#include <QStringList>

#include <optional>
#include <utility>

namespace korvel::standin {

struct StandInSignUp {
    // The code each address was sent last, and whether it was for a reset.
    QMap<QString, QString> codes;
    QMap<QString, bool> forReset;
    // The code the next send hands out.
    QString nextCode = QStringLiteral("246810");
    // Addresses signed up through the panel.
    QStringList registered;
    // Sending a code is refused with this message and HTTP status while set (a throttled address, say).
    std::optional<std::pair<QString, int>> sendRefusal;

    // Site flags.
    bool emailVerify = true;
    bool inviteForce = false;
    QStringList whitelist = {QStringLiteral("gmail.com"), QStringLiteral("@example.com")};
};

// Installs "register", "sendEmailVerify", "resetPassword", "changePassword" and the site flags.
void installSignUpRoutes(PanelServer& panel, std::shared_ptr<StandInAccount> account,
                         std::shared_ptr<StandInSignUp> signUp);

} // namespace korvel::standin
