#include "models/panel_services.h"

#include <mutex>

namespace korvel {
namespace {

QString defaultCurrencySymbol() { return QStringLiteral("¥"); }

std::mutex& servicesMutex()
{
    static std::mutex m;
    return m;
}

PanelTextLookup& textLookup()
{
    static PanelTextLookup lookup;
    return lookup;
}

QString& currentSymbol()
{
    static QString symbol = defaultCurrencySymbol();
    return symbol;
}

QString englishPanelText(PanelText key)
{
    switch (key) {
    case PanelText::waitingPayment: return QStringLiteral("Waiting payment");
    case PanelText::openingService: return QStringLiteral("Opening service");
    case PanelText::canceled: return QStringLiteral("Canceled");
    case PanelText::completed: return QStringLiteral("Completed");
    case PanelText::deduction: return QStringLiteral("Deduction");
    case PanelText::unknownStatus: return QStringLiteral("Unknown");
    case PanelText::unknownPlanName: return QStringLiteral("Unknown plan");
    case PanelText::ticketStatusPending: return QStringLiteral("Pending");
    case PanelText::ticketStatusClosed: return QStringLiteral("Closed");
    case PanelText::ticketStatusProcessed: return QStringLiteral("Processed");
    case PanelText::low: return QStringLiteral("Low");
    case PanelText::medium: return QStringLiteral("Medium");
    case PanelText::high: return QStringLiteral("High");
    case PanelText::unknown: return QStringLiteral("Unknown");
    }
    return QString();
}

} // namespace

void setPanelTextLookup(PanelTextLookup lookup)
{
    std::lock_guard lock(servicesMutex());
    textLookup() = std::move(lookup);
}

QString panelText(PanelText key)
{
    PanelTextLookup lookup;
    {
        std::lock_guard lock(servicesMutex());
        lookup = textLookup();
    }
    // Called outside the lock: the lookup may take its own locks.
    const QString text = lookup ? lookup(enumName(key)) : QString();
    return text.isEmpty() ? englishPanelText(key) : text;
}

QString currencySymbol()
{
    std::lock_guard lock(servicesMutex());
    return currentSymbol();
}

void setCurrencySymbol(const QString& symbol)
{
    std::lock_guard lock(servicesMutex());
    currentSymbol() = symbol.isEmpty() ? defaultCurrencySymbol() : symbol;
}

} // namespace korvel
