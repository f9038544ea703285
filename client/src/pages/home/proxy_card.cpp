/*
 * Turns a stored delay into the kind, text and colour of a chip, and a tap on a card into a stored
 * choice followed by a debounced change. The tap reads the container first, because what is
 * already stored decides whether a computed group fixes the member, releases it or does nothing.
 */
#include "pages/home/proxy_card.h"

#include "l10n/app_localizations.h"
#include "pages/screen/readable_colour.h"
#include "providers/actions/actions.h"
#include "providers/actions/proxies_action.h"
#include "providers/proxy_group_state.h"

namespace korvel::home {

DelayChipLook delayChipLook(const std::optional<qint64>& delay, const l10n::AppLocalizations& texts)
{
    DelayChipLook look;
    if (!delay) {
        return look;
    }
    // Zero marks a running test and a negative value a failed one, so only positive delays reach
    // the threshold below, where 599 is fast and 600 slow.
    if (*delay == 0) {
        look.kind = DelayChipLook::Kind::testing;
        return look;
    }
    if (*delay < 0) {
        look.kind = DelayChipLook::Kind::failed;
        look.text = texts.delayTimeout();
        look.color = QColor(Qt::red);
        return look;
    }
    look.kind = *delay >= kSlowDelayMs ? DelayChipLook::Kind::slow : DelayChipLook::Kind::fast;
    look.text = QStringLiteral("%1 ms").arg(*delay);
    look.color = *delay >= kSlowDelayMs ? QColor::fromRgba(kSlowDelayColor) : QColor(Qt::darkGreen);
    return look;
}

QColor delayChipInk(const DelayChipLook& look, const QColor& cardFill, const QColor& primary)
{
    return look.color ? screen::readableOnTint(*look.color, cardFill, kDelayChipTint) : primary;
}

QCoro::Task<> changeProxy(actions::Actions& actions, QString groupName, GroupType groupType, QString proxyName)
{
    const bool computed = isComputedSelected(groupType);
    if (groupType != GroupType::Selector && !computed) {
        actions.services().shell.showNotifier(actions.services().texts().notSelectedTip());
        co_return;
    }
    state::Container& container = actions.services().container;
    const QString stored = container.read(providers::getProxyNameProvider(groupName)).value_or(QString());
    QString name = proxyName;
    // Tapping the stored member clears the name, which releases it; tapping the member already
    // shown while nothing is stored leaves everything as it is.
    if (computed) {
        if (stored == name) {
            name.clear();
        } else if (stored.isEmpty()
                   && container.read(providers::getSelectedProxyNameProvider(groupName)).value_or(QString()) == name) {
            co_return;
        }
    }
    const QString chosen = actions.proxies().updateCurrentSelectedMap(groupName, name);
    // Awaited before the change below is scheduled; an empty choice skips it.
    if (groupType == GroupType::Selector && !chosen.isEmpty()) {
        co_await actions.proxies().clearComputedGroupFixedSelection(chosen);
    }
    actions.proxies().changeProxyDebounce(groupName, chosen);
}

} // namespace korvel::home
