#pragma once

// What the panel records need from the localisation layer and the application shell: their localised texts and
// the panel's currency symbol. Both are process-wide; the later layers install the real sources at start-up.

#include "base/enumeration.h"

#include <QString>

#include <functional>

namespace korvel {

// The message keys the panel records show; the member name is the key.
KORVEL_ENUM(PanelText, waitingPayment, openingService, canceled, completed, deduction, unknownStatus,
            unknownPlanName, ticketStatusPending, ticketStatusClosed, ticketStatusProcessed, low, medium, high,
            unknown)

// The text of a message key in the current language; an empty answer falls back to English.
using PanelTextLookup = std::function<QString(const QString& key)>;

// Installed by the localisation layer; an empty lookup restores the English texts.
void setPanelTextLookup(PanelTextLookup lookup);
QString panelText(PanelText key);

// The panel's currency symbol for synchronous readers (coupon labels, price texts); "¥" when none is set.
QString currencySymbol();
// An empty symbol clears it back to "¥".
void setCurrencySymbol(const QString& symbol);

} // namespace korvel
