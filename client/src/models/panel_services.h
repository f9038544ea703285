#pragma once

// What the panel records need from the localisation layer and the application shell to be shown: their localised
// texts and the panel's currency symbol. Whoever shows a record gives them; the records hold neither.

#include "base/enumeration.h"

#include <QString>

#include <functional>

namespace korvel {

// The message keys the panel records show; the member name is the key.
KORVEL_ENUM(PanelText, waitingPayment, openingService, canceled, completed, deduction, unknownStatus, unknownPlanName,
            ticketStatusPending, ticketStatusClosed, ticketStatusProcessed, low, medium, high, unknown)

// The text of a message key in the current language; an empty answer falls back to English.
using PanelTextLookup = std::function<QString(const QString& key)>;

struct PanelTexts {
    // None: the English texts.
    PanelTextLookup lookup;
    // Empty: "¥".
    QString currencySymbol;

    QString text(PanelText key) const;
    QString currency() const;
    // A plan's name as shown: the unknownPlanName text for a plan without one (an order or subscription whose
    // plan the panel left out).
    QString planName(const QString& name) const;
};

} // namespace korvel
