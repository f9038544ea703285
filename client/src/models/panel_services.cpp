/*
 * Resolves the texts and the currency symbol that panel records are shown with. text() asks the
 * supplied lookup first and turns to the built-in English table when that gives nothing.
 * planName() takes its placeholder through text(), so a translated placeholder follows the same
 * fallback.
 */
#include "models/panel_services.h"

namespace korvel {
namespace {

QString defaultCurrencySymbol() { return QStringLiteral("¥"); }

QString englishPanelText(PanelText key)
{
    // With no default label, a compiler can warn when a new key lacks a case; the return after the
    // switch covers values outside the enumeration.
    switch (key) {
    case PanelText::waitingPayment:
        return QStringLiteral("Waiting payment");
    case PanelText::openingService:
        return QStringLiteral("Opening service");
    case PanelText::canceled:
        return QStringLiteral("Canceled");
    case PanelText::completed:
        return QStringLiteral("Completed");
    case PanelText::deduction:
        return QStringLiteral("Deduction");
    case PanelText::unknownStatus:
        return QStringLiteral("Unknown");
    case PanelText::unknownPlanName:
        return QStringLiteral("Unknown plan");
    case PanelText::ticketStatusPending:
        return QStringLiteral("Pending");
    case PanelText::ticketStatusClosed:
        return QStringLiteral("Closed");
    case PanelText::ticketStatusProcessed:
        return QStringLiteral("Processed");
    case PanelText::low:
        return QStringLiteral("Low");
    case PanelText::medium:
        return QStringLiteral("Medium");
    case PanelText::high:
        return QStringLiteral("High");
    case PanelText::unknown:
        return QStringLiteral("Unknown");
    }
    return QString();
}

} // namespace

QString PanelTexts::text(PanelText key) const
{
    // Calling an empty std::function throws, so the lookup is tested first.
    const QString text = lookup ? lookup(enumName(key)) : QString();
    return text.isEmpty() ? englishPanelText(key) : text;
}

QString PanelTexts::currency() const { return currencySymbol.isEmpty() ? defaultCurrencySymbol() : currencySymbol; }

QString PanelTexts::planName(const QString& name) const
{
    return name.isEmpty() ? text(PanelText::unknownPlanName) : name;
}

} // namespace korvel
